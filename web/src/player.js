// The page: opens a file (input#file or a drop), plays it on canvas#screen
// at the times its frame duration gives, and offers stepping, the
// timeline, the facts of the file, its postage stamp and saving.
//
// Playing follows the clock, not the callbacks: when play starts the page
// notes the time, and at each animation frame it shows the frame that
// (time since then) x speed / duration says, decoding every frame between
// (each builds on the last). So there is no drift, whatever the display's
// refresh rate. One animation-frame request is outstanding at a time,
// cancelled by every pause (and so by every open). A gap of more than a
// few frames (a hidden tab, a busy machine, frames slower to decode than
// to show) is not caught up in a burst: the clock starts again at the
// next frame, due at once.

const $ = (id) => document.getElementById(id);
const screen = $('screen');
const screenContext = screen.getContext('2d');
const controls = ['play', 'back', 'forward', 'first', 'scrubber', 'save-png', 'save-gif'].map($);

// The clock owes at most this many frames, and this much time, before it
// counts as a gap: these are decoded in one display frame, as long as
// decoding them takes at most kTickBudgetMs.
const kCatchUpFrames = 4;
const kCatchUpMs = 50;
const kTickBudgetMs = 25;

const state = {
  name: '',
  bytes: null,       // the file, kept to replay from frame 1
  flic: null,        // the decoder of the file
  reachable: 0,      // frames that can be shown: all of them until a damaged one is met
  playing: false,
  anchorTime: 0,     // when playing (re)started, in performance.now() time
  anchorSteps: 0,    // steps played at anchorTime
  steps: 0,          // steps played since play began
  gaps: 0,           // times the clock started again after a gap
  frameRequest: 0,   // the animation-frame request of the playback loop, 0 when none
  gifJob: null,      // the worker making a GIF, with the name it saves as
  busy: null,        // a replay from frame 1 while playing
  opening: 0,        // counts opens, so a late one gives way to a newer file
  seeking: 0,        // counts seeks and steps, so a late replay gives way to a newer one
  autoplay: true,    // play a file of many frames once it is open
};

function setMessage(text, kind = '') {
  const message = $('message');
  message.textContent = text;
  message.className = kind;
}

// How long a frame shows: a delay of 0 shows for the fastest frame every
// host shows (the decoder tells it).
function shownSeconds() {
  const [num, den] = state.flic.shownDuration;
  return num / den;
}

// From the exact frame duration num/den s (an FLI's delay in whole ms is
// truncated): den/num frames per second, to two decimals.
function framesPerSecond([num, den]) {
  if (num === 0) return 'as fast as possible';
  let hundredths = Math.floor(100 * den / num);
  const rest = (100 * den) % num;
  if (2 * rest > num || (2 * rest === num && hundredths % 2 === 1)) ++hundredths;
  return `${Math.floor(hundredths / 100)}.${String(hundredths % 100).padStart(2, '0')}`;
}

// A time in seconds as people read it: 71.43 ms, 4.29 s, 2:05.50.
function readableTime(seconds) {
  if (seconds < 1) return `${Number((seconds * 1000).toFixed(2))} ms`;
  if (seconds < 60) return `${seconds.toFixed(2)} s`;
  const minutes = Math.floor(seconds / 60);
  return `${minutes}:${(seconds - 60 * minutes).toFixed(2).padStart(5, '0')}`;
}

function showFields(fields) {
  for (const [field, value] of Object.entries(fields)) {
    document.querySelector(`#info [data-field="${field}"]`).textContent = String(value);
  }
}

function showInfo(flic) {
  const [num, den] = flic.frameDuration;
  showFields({
    file: state.name,
    format: flic.format,
    width: flic.width,
    height: flic.height,
    bits: flic.bits,
    frames: flic.frames,
    delay_ms: flic.delayMs,
    fps: framesPerSecond(flic.frameDuration),
    frame_time: num === 0 ? '0 (as fast as possible)' : readableTime(num / den),
    total: num === 0 ? 'not timed' : readableTime((flic.frames * num) / den),
    aspect: `${flic.aspect[0]}:${flic.aspect[1]}`,
    compression: flic.compression,
    stamp: flic.stamp ? `${flic.stamp.width}×${flic.stamp.height}` : 'none',
  });
}

// No file: every fact, the picture, the stamp and the timeline blank.
function showNoFile() {
  const blank = {};
  for (const field of document.querySelectorAll('#info [data-field]')) blank[field.dataset.field] = '–';
  showFields(blank);
  $('stamp').hidden = true;
  screen.width = 320;
  screen.height = 200;
  screen.style.width = screen.style.height = '';
  $('counter').value = 'frame 0 / 0';
  $('scrubber').max = $('scrubber').value = '1';
}

function showStamp(flic, rgba) {
  const stamp = $('stamp');
  stamp.hidden = !rgba;
  if (!rgba) return;
  stamp.width = flic.stamp.width;
  stamp.height = flic.stamp.height;
  stamp.style.width = `${flic.stamp.width * 2}px`;
  stamp.getContext('2d').putImageData(new ImageData(rgba, flic.stamp.width, flic.stamp.height), 0, 0);
}

// One pixel's width / height, as the module's host library works it out
// from the header (square when not given): it stretches one axis; the
// other keeps the integer scale.
function pixelAspect(flic) {
  const [width, height] = flic.pixelAspect;
  return width / height;
}

const narrowScreen = window.matchMedia('(max-width: 700px)');

// "fit": the largest whole scale that the stage holds, or smaller than 1
// when not even 1 does. On a narrow screen the stage grows with the
// picture, so the room is the width and what is left of the window's
// height below the stage's top.
function fitScreen() {
  const flic = state.flic;
  if (!flic) return;
  const aspect = pixelAspect(flic);
  const cssWidth = flic.width * Math.max(aspect, 1);
  const cssHeight = flic.height * Math.max(1 / aspect, 1);
  let scale = Number($('scale').value);
  if (scale === 0) {
    const stage = $('stage');
    const roomHeight = narrowScreen.matches
      ? window.innerHeight - Math.max(0, stage.getBoundingClientRect().top) - 16
      : stage.clientHeight - 16;
    const fits = Math.min((stage.clientWidth - 16) / cssWidth, Math.max(16, roomHeight) / cssHeight);
    scale = fits >= 1 ? Math.floor(fits) : fits;
  }
  screen.style.width = `${cssWidth * scale}px`;
  screen.style.height = `${cssHeight * scale}px`;
}

// Shows the frame held (its RGBA when already read).
function draw(rgba = undefined) {
  const flic = state.flic;
  try {
    rgba ??= flic.rgba();
  } catch (error) {
    decoderStopped(error, flic.frame - 1);
    return;
  }
  screenContext.putImageData(new ImageData(rgba, flic.width, flic.height), 0, 0);
  const frame = flic.frame;
  $('counter').value = `frame ${frame} / ${flic.frames}`;
  $('scrubber').value = String(frame);
}

// The decoder gave up (out of memory): the frame shown stays, as the last
// the file can reach; going on replays from frame 1 in a fresh decoder.
function decoderStopped(error, reachable = state.flic.frame) {
  pause();
  state.reachable = Math.max(1, reachable);
  setMessage(`${state.name}: ${error.message}.`, 'error');
}

function showPlaying(playing) {
  state.playing = playing;
  $('play').textContent = playing ? 'Pause' : 'Play';
  document.body.dataset.state = playing ? 'playing' : 'paused';
}

// Playback stopped at stop.frame, for the reason the decoder words. The
// frames before it can be shown; a frame 1 the file cuts short is shown
// as far as the file goes, and a loop back to frame 1 that fails leaves
// every frame.
function noteStop({ frame, text }) {
  const held = state.flic.frame;
  state.reachable = frame > 1 ? frame - 1 : Math.max(1, held);
  const shown = frame > held
    ? `the ${held} frame${held === 1 ? '' : 's'} before it`
    : held === 1 ? 'frame 1 as far as the file goes' : `its ${held} frames`;
  setMessage(`${text[0].toUpperCase()}${text.slice(1)}. The player shows ${shown}.`, 'warning');
}

// One frame on, as the file's loop goes; false when playback stops.
function stepOnce() {
  ++state.seeking;  // a replay still loading would undo this step
  const flic = state.flic;
  let stepped;
  try {
    stepped = flic.step();
  } catch (error) {
    decoderStopped(error);
    return false;
  }
  if (stepped) return true;
  noteStop(flic.stop);
  return false;
}

// Back to frame 1 (the reader only goes forward), for the seek numbered
// seek: the decoder rewinds itself. Only one that gave up (out of memory)
// is replaced by a fresh one, which is dropped when, by the time it is
// ready, another file is shown (its open may have begun before this call)
// or a newer seek or step was made; answers whether frame 1 is held.
async function reopen(seek) {
  const replaced = state.flic;
  try {
    if (replaced.rewind()) return true;
  } catch {
    // The decoder gave up: a fresh one follows.
  }
  let flic;
  try {
    flic = await loadFlic(state.bytes);
  } catch (error) {
    if (state.flic === replaced && seek === state.seeking) decoderStopped(error);
    return false;
  }
  if (state.flic !== replaced || seek !== state.seeking) {
    flic.close();
    return false;
  }
  state.flic.close();
  state.flic = flic;
  return true;
}

// Shows frame target (1-based), replaying from frame 1 if it lies behind.
async function goTo(target) {
  if (!state.flic) return;
  const seek = ++state.seeking;
  target = Math.min(Math.max(1, target), state.reachable);
  if (target < state.flic.frame && !(await reopen(seek))) return;
  while (state.flic.frame < target && stepOnce()) {}
  draw();
}

function atLastFrame() {
  return state.flic.frame >= state.reachable;
}

function play() {
  if (!state.flic || state.playing) return;
  if (!$('loop').checked && atLastFrame()) return;
  state.anchorTime = performance.now();
  state.anchorSteps = state.steps = state.gaps = 0;
  showPlaying(true);
  state.frameRequest = requestAnimationFrame(tick);
}

function pause() {
  cancelAnimationFrame(state.frameRequest);
  state.frameRequest = 0;
  if (state.playing) showPlaying(false);
}

// Restarts the clock from now, at the steps played so far (after a change
// of speed, or when the page was hidden and the clock ran far ahead).
function reanchor(now) {
  state.anchorTime = now;
  state.anchorSteps = state.steps;
}

function tick(now) {
  if (!state.playing) return;
  state.frameRequest = requestAnimationFrame(tick);
  if (state.busy) return;
  const started = performance.now();
  const duration = shownSeconds();
  const speed = Number($('speed').value);
  let due = state.anchorSteps + Math.floor(((now - state.anchorTime) / 1000) * speed / duration);
  const behind = due - state.steps;
  if (behind > kCatchUpFrames && (behind * duration * 1000) / speed > kCatchUpMs) {
    state.anchorTime = now;
    state.anchorSteps = due = state.steps + 1;
    ++state.gaps;
  }
  let moved = false;
  while (state.steps < due && performance.now() - started < kTickBudgetMs) {
    if (atLastFrame()) {
      if (!$('loop').checked) {
        pause();
        break;
      }
      if (state.reachable <= 1) {
        // One good frame: nothing to play (a replay per display frame would
        // only make decoders).
        pause();
        break;
      }
      if (state.reachable < state.flic.frames || state.flic.stop) {
        // A damaged file loops over its good frames, replayed from frame 1.
        ++state.steps;
        const busy = reopen(++state.seeking).then((installed) => {
          if (state.busy === busy) state.busy = null;
          if (installed) draw();
        });
        state.busy = busy;
        return;
      }
    }
    if (!stepOnce()) {
      // With loop on, the good frames play on from frame 1, when there
      // are more than one.
      if (!$('loop').checked || state.reachable <= 1) pause();
      break;
    }
    ++state.steps;
    moved = true;
  }
  if (moved) draw();
}

async function openBytes(name, bytes) {
  const ticket = ++state.opening;
  pause();
  document.body.dataset.state = 'loading';
  setMessage(`Opening ${name}…`);
  // A file that does not open leaves no file open: nothing of the one
  // before stays on show.
  const refuse = (reason) => {
    state.flic?.close();
    Object.assign(state, { name: '', bytes: null, flic: null, busy: null });
    for (const control of controls) control.disabled = true;
    showNoFile();
    document.body.dataset.state = 'error';
    setMessage(`${name}: ${reason}.`, 'error');
    document.body.dataset.opened = String(ticket);
  };
  let flic;
  let firstFrame;
  let stamp;
  try {
    flic = await loadFlic(bytes);
    if (ticket === state.opening) {
      firstFrame = flic.rgba();
      stamp = firstFrame && flic.stamp ? flic.stampRGBA() : null;
    }
  } catch (error) {
    flic?.close();
    if (ticket === state.opening) refuse(error.message);
    return;
  }
  if (ticket !== state.opening) {
    flic.close();
    return;
  }
  state.flic?.close();
  Object.assign(state, { name, bytes, flic, reachable: flic.frames, busy: null });
  screen.width = flic.width;
  screen.height = flic.height;
  showInfo(flic);
  showStamp(flic, stamp);
  fitScreen();
  $('scrubber').max = String(flic.frames);
  for (const control of controls) control.disabled = false;
  setMessage('');
  draw(firstFrame);
  if (flic.frames > 1 && state.autoplay) play();
  else showPlaying(false);
  document.body.dataset.opened = String(ticket);
}

async function openFile(file) {
  if (!file) return;
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    setMessage(`${file.name}: cannot read the file (${error.message}).`, 'error');
    return;
  }
  openBytes(file.name, bytes);
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function baseName() {
  return state.name.replace(/\.[^.]*$/, '') || 'flic';
}

let gifWorkerUrl = null;

// While a GIF is made, its progress and Cancel stand where the button was.
function showGifJob(job) {
  state.gifJob = job;
  $('save-gif').hidden = Boolean(job);
  $('gif-job').hidden = !job;
  $('gif-progress').value = 0;
  $('gif-status').textContent = 'Making the GIF…';
}

// Why a GIF of the file is not even begun: a picture past the player's
// limit, or more frames x pixels to decode than a run may (as flic's
// default); null when it may be made.
function gifRefusal({ width, height, frames, limits }) {
  const picture = width * height;
  if (picture > limits.picturePixels) {
    return `the picture is too large (${width} × ${height} is ${flicGrouped(picture)} pixels; ` +
           `the player takes up to ${flicGrouped(limits.picturePixels)})`;
  }
  if (frames * picture > limits.runPixels) {
    // Worded as flic words its own refusal, which the option lifts.
    return `the run would decode ${flicGrouped(frames)} frames of ${width} × ${height} ` +
           `(${flicGrouped(frames * picture)} pixels), past the page's limit of ${flicGrouped(limits.runPixels)}; ` +
           '`flic convert --max-total-pixels N` makes it';
  }
  return null;
}

// Makes the GIF of the file open now in a worker (playing goes on
// meanwhile; another file may be opened), and saves it under that file's
// name; one GIF at a time.
function saveGif() {
  if (state.gifJob || !state.bytes) return;
  const job = { worker: null, name: `${baseName()}.gif` };
  const refusal = gifRefusal(state.flic);
  if (refusal) {
    setMessage(`Cannot make ${job.name}: ${refusal}.`, 'error');
    return;
  }
  gifWorkerUrl ??= URL.createObjectURL(new Blob([FLIC_GIF_WORKER_SOURCE], { type: 'text/javascript' }));
  try {
    job.worker = new Worker(gifWorkerUrl);
  } catch (error) {  // a page policy that forbids workers
    setMessage(`Cannot make ${job.name}: ${error.message}.`, 'error');
    return;
  }
  const finish = (error) => {
    job.worker.terminate();
    if (state.gifJob === job) showGifJob(null);
    if (error) setMessage(`Cannot make ${job.name}: ${error}.`, 'error');
  };
  job.worker.onmessage = ({ data }) => {
    if (state.gifJob !== job) return;
    if (data.progress !== undefined) {
      $('gif-progress').max = data.frames;
      $('gif-progress').value = data.progress;
      $('gif-status').textContent = `GIF: frame ${data.progress} of ${data.frames}`;
    } else if (data.error !== undefined) {
      finish(data.error);
    } else {
      finish();
      download(new Blob([data.gif], { type: 'image/gif' }), job.name);
    }
  };
  job.worker.onerror = (event) => {
    event.preventDefault();
    if (state.gifJob === job) finish(event.message || 'the worker stopped');
  };
  showGifJob(job);
  job.worker.postMessage({ wasm: flicWasmBytes(), file: state.bytes });
}

function cancelGif() {
  if (!state.gifJob) return;
  state.gifJob.worker.terminate();
  showGifJob(null);
}

function savePng() {
  const frame = String(state.flic.frame).padStart(4, '0');
  screen.toBlob((blob) => download(blob, `${baseName()}-${frame}.png`), 'image/png');
}

function stepBack() {
  pause();
  const frame = state.flic.frame;
  goTo(frame > 1 ? frame - 1 : state.reachable);
}

// One frame on; a damaged file goes round from its last good frame to 1.
async function stepForward() {
  pause();
  if (atLastFrame() && (state.reachable < state.flic.frames || state.flic.stop)) {
    await goTo(1);
    return true;
  }
  const moved = stepOnce();
  if (moved) draw();
  return moved;
}

function togglePlay() {
  if (state.playing) pause();
  else play();
}

$('file').addEventListener('change', (event) => {
  openFile(event.target.files[0]);
  event.target.value = '';  // so that choosing the same file again opens it again
});
$('play').addEventListener('click', togglePlay);
$('back').addEventListener('click', stepBack);
$('forward').addEventListener('click', stepForward);
$('first').addEventListener('click', () => { pause(); goTo(1); });
$('scrubber').addEventListener('input', (event) => { pause(); goTo(Number(event.target.value)); });
$('speed').addEventListener('change', () => reanchor(performance.now()));
$('scale').addEventListener('change', fitScreen);
$('save-png').addEventListener('click', savePng);
$('save-gif').addEventListener('click', saveGif);
$('gif-cancel').addEventListener('click', cancelGif);
window.addEventListener('resize', fitScreen);

// Whether the focused element takes the key itself: Space (and Enter)
// press a button, tick a box or open the file picker; a list, a field or
// the timeline take every key.
function controlTakes(target, key) {
  const pressed = key === ' ' || key === 'Enter';
  if (target instanceof HTMLButtonElement) return pressed;
  if (target instanceof HTMLInputElement) return ['checkbox', 'radio', 'file'].includes(target.type) ? pressed : true;
  return target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement || target.isContentEditable;
}

document.addEventListener('keydown', (event) => {
  if (!state.flic || event.ctrlKey || event.metaKey || event.altKey) return;
  if (controlTakes(event.target, event.key)) return;
  const actions = { ' ': togglePlay, ArrowLeft: stepBack, ArrowRight: stepForward, Home: () => { pause(); goTo(1); } };
  const action = actions[event.key];
  if (!action) return;
  event.preventDefault();
  action();
});

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  openFile(event.dataTransfer.files[0]);
});

// For tests and the curious: the player's state and a few of its actions.
window.flicPlayer = {
  get frame() { return state.flic ? state.flic.frame : 0; },
  get playing() { return state.playing; },
  get stepsPlayed() { return state.steps; },
  // The playback clock: steps played at anchorTime, and the gaps it started again after.
  get clock() { return { anchorTime: state.anchorTime, anchorSteps: state.anchorSteps, gaps: state.gaps }; },
  get makingGif() { return Boolean(state.gifJob); },
  // The most WebAssembly memory one of the page's decoders has held, in bytes.
  get decoderMemoryPeak() { return loadFlic.memoryPeak; },
  set autoplay(on) { state.autoplay = on; },
  get frameDuration() { return state.flic ? state.flic.frameDuration : null; },
  get shownDuration() { return state.flic ? state.flic.shownDuration : null; },
  play, pause, goTo,
  open: openBytes,
  step: stepForward,
  // Steps count frames of the open file in a fresh decoder (each read out
  // as RGBA, as the page does, when withRgba); answers the steps made
  // before the first refused, the frames served as RGBA and the steps per
  // second.
  async decodeSpeed(count, withRgba) {
    const flic = await loadFlic(state.bytes);
    try {
      const start = performance.now();
      let stepped = 0;
      let read = 0;
      for (; stepped < count && flic.step(); ++stepped) {
        if (withRgba && flic.rgba()) ++read;
      }
      return { stepped, read, framesPerSecond: (stepped * 1000) / (performance.now() - start) };
    } finally {
      flic.close();
    }
  },
};
