// The page: opens a file (input#file or a drop), plays it on canvas#screen
// at the times its frame duration gives, and offers stepping, the
// timeline, the facts of the file, its postage stamp and saving.
//
// Playing follows the clock, not the callbacks: when play starts the page
// notes the time, and at each animation frame it shows the frame that
// (time since then) x speed / duration says, decoding every frame between
// (each builds on the last). So there is no drift, whatever the display's
// refresh rate.

const $ = (id) => document.getElementById(id);
const screen = $('screen');
const screenContext = screen.getContext('2d');
const controls = ['play', 'back', 'forward', 'first', 'scrubber', 'save-png', 'save-gif'].map($);

const state = {
  name: '',
  bytes: null,       // the file, kept to replay from frame 1
  flic: null,        // the decoder of the file
  reachable: 0,      // frames that can be shown: all of them until a damaged one is met
  playing: false,
  anchorTime: 0,     // when playing (re)started, in performance.now() time
  anchorSteps: 0,    // steps played at anchorTime
  steps: 0,          // steps played since play began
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

function frameDurationSeconds() {
  const [num, den] = state.flic.frameDuration;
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

function showInfo(flic) {
  const fields = {
    file: state.name,
    format: flic.format,
    width: flic.width,
    height: flic.height,
    bits: flic.bits,
    frames: flic.frames,
    delay_ms: flic.delayMs,
    fps: framesPerSecond(flic.frameDuration),
    duration: `${flic.frameDuration[0]}/${flic.frameDuration[1]} s`,
    aspect: `${flic.aspect[0]}:${flic.aspect[1]}`,
    compression: flic.compression,
    stamp: flic.stamp ? `${flic.stamp.width}×${flic.stamp.height}` : 'none',
  };
  for (const [field, value] of Object.entries(fields)) {
    document.querySelector(`#info [data-field="${field}"]`).textContent = String(value);
  }
}

function showStamp(flic) {
  const stamp = $('stamp');
  const rgba = flic.stamp && flic.stampRGBA();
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

function fitScreen() {
  const flic = state.flic;
  if (!flic) return;
  const aspect = pixelAspect(flic);
  const cssWidth = flic.width * Math.max(aspect, 1);
  const cssHeight = flic.height * Math.max(1 / aspect, 1);
  let scale = Number($('scale').value);
  if (scale === 0) {
    const stage = $('stage');
    scale = Math.max(1, Math.floor(Math.min((stage.clientWidth - 16) / cssWidth, (stage.clientHeight - 16) / cssHeight)));
  }
  screen.style.width = `${cssWidth * scale}px`;
  screen.style.height = `${cssHeight * scale}px`;
}

// Shows the frame held (its RGBA when already read); a frame the reader
// does not serve stops the player before it, as a damaged one does.
function draw(rgba = state.flic.rgba()) {
  const flic = state.flic;
  if (!rgba) {
    noteDamage(flic.frame);
    return;
  }
  screenContext.putImageData(new ImageData(rgba, flic.width, flic.height), 0, 0);
  const frame = flic.frame;
  $('counter').value = `frame ${frame} / ${flic.frames}`;
  $('scrubber').value = String(frame);
}

function showPlaying(playing) {
  state.playing = playing;
  $('play').textContent = playing ? 'Pause' : 'Play';
  document.body.dataset.state = playing ? 'playing' : 'paused';
}

function noteDamage(frame) {
  state.reachable = frame - 1;
  setMessage(`Frame ${frame} of ${state.flic.frames} is damaged or cut short: the reader cannot go on to it. ` +
             `The player shows the ${frame - 1} frame${frame === 2 ? '' : 's'} before it.`, 'warning');
}

// One frame on, as the file's loop goes; false when the reader refuses.
function stepOnce() {
  ++state.seeking;  // a replay still loading would undo this step
  const flic = state.flic;
  const due = flic.frame >= flic.frames ? 1 : flic.frame + 1;
  if (flic.step()) return true;
  noteDamage(due);
  return false;
}

// A fresh decoder at frame 1 (the reader only goes forward), for the seek
// numbered seek. It is dropped when, by the time it is ready, another file
// is shown (its open may have begun before this call) or a newer seek or
// step was made; answers whether it was installed.
async function reopen(seek) {
  const replaced = state.flic;
  const flic = await loadFlic(state.bytes);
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
  state.anchorSteps = state.steps = 0;
  showPlaying(true);
  requestAnimationFrame(tick);
}

function pause() {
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
  requestAnimationFrame(tick);
  if (state.busy) return;
  const duration = frameDurationSeconds();
  const speed = Number($('speed').value);
  // A duration of 0 means as fast as possible: one frame per display frame.
  const due = duration > 0
    ? state.anchorSteps + Math.floor(((now - state.anchorTime) / 1000) * speed / duration)
    : state.steps + 1;
  if (due - state.steps > Math.max(2 * state.flic.frames, 240)) {
    reanchor(now);
    return;
  }
  let moved = false;
  while (state.steps < due) {
    if (atLastFrame()) {
      if (!$('loop').checked) {
        pause();
        break;
      }
      if (state.reachable < state.flic.frames) {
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
      if (!$('loop').checked) pause();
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
  const refuse = (reason) => {
    state.flic?.close();
    state.flic = null;
    for (const control of controls) control.disabled = true;
    document.body.dataset.state = 'error';
    setMessage(`${name}: ${reason}.`, 'error');
    document.body.dataset.opened = String(ticket);
  };
  let flic;
  try {
    flic = await loadFlic(bytes);
  } catch (error) {
    if (ticket === state.opening) refuse(error.message);
    return;
  }
  if (ticket !== state.opening) {
    flic.close();
    return;
  }
  const firstFrame = flic.rgba();
  if (!firstFrame) {
    flic.close();
    refuse(FLIC_OPEN_MESSAGES[5]);  // frame 1 is damaged
    return;
  }
  state.flic?.close();
  Object.assign(state, { name, bytes, flic, reachable: flic.frames, busy: null });
  screen.width = flic.width;
  screen.height = flic.height;
  showInfo(flic);
  showStamp(flic);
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
  try {
    openBytes(file.name, new Uint8Array(await file.arrayBuffer()));
  } catch (error) {
    setMessage(`${file.name}: cannot read the file (${error.message}).`, 'error');
  }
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

// Each frame that can be shown, in turn: the decoder steps only when the
// next is asked for, so one frame is held at a time.
function* framesToShow(flic) {
  for (let frame = 1; frame <= flic.frames; ++frame) {
    if (frame > 1 && !flic.step()) return;
    const rgba = flic.rgba();
    if (!rgba) return;
    yield rgba;
  }
}

// Every frame that can be shown, decoded afresh (playing goes on meanwhile).
async function gifBytes() {
  const flic = await loadFlic(state.bytes);
  try {
    return encodeGif(flic.width, flic.height, framesToShow(flic), flic.frameDuration);
  } finally {
    flic.close();
  }
}

async function saveGif() {
  setMessage('Encoding the GIF…');
  try {
    const name = `${baseName()}.gif`;  // the file's, even if another opens meanwhile
    download(new Blob([await gifBytes()], { type: 'image/gif' }), name);
    setMessage('');
  } catch (error) {
    setMessage(`Cannot make the GIF: ${error.message}.`, 'error');
  }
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
  if (atLastFrame() && state.reachable < state.flic.frames) {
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
window.addEventListener('resize', fitScreen);

document.addEventListener('keydown', (event) => {
  if (!state.flic || event.ctrlKey || event.metaKey || event.altKey) return;
  const target = event.target;
  if (target instanceof HTMLSelectElement || (target instanceof HTMLInputElement && target.type === 'range')) return;
  const actions = { ' ': togglePlay, ArrowLeft: stepBack, ArrowRight: stepForward, Home: () => { pause(); goTo(1); } };
  const action = actions[event.key];
  if (!action) return;
  event.preventDefault();
  action();
});
// A space on a focused button would click it as well.
document.addEventListener('keyup', (event) => {
  if (event.key === ' ' && event.target instanceof HTMLButtonElement) event.preventDefault();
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
  set autoplay(on) { state.autoplay = on; },
  get frameDuration() { return state.flic ? state.flic.frameDuration : null; },
  play, pause, goTo, gifBytes,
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
