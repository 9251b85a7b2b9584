// The player page and flic.js in a real Chromium, against the native host:
// every frame the page shows must be the bytes `flic convert` writes, the
// info panel must say what `flic info --json` says, and playing must keep
// to the file's clock.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import { after, before, describe, test } from 'node:test';

import { launchChromium, watchPage } from './support/browser.mjs';
import { nativeDecodeSeconds, nativeFrameHashes, nativeGif, nativeInfo, nativeRgb } from './support/native.mjs';
import { serveFolder } from './support/server.mjs';
import { corpusFile, corpusFiles, makeVariants, samplesDir } from './support/files.mjs';
import { inPage } from './support/page.mjs';

const webDir = process.env.FLIC_WEB_DIR;
const artifacts = process.env.FLIC_WEB_ARTIFACTS ?? os.tmpdir();
const ownFiles = new Set(['/', '/index.html', '/flic.js', '/flic.wasm']);
// Frames of large images are compared up to this many bytes of RGB per file.
const kCompareBytes = 64 * 1024 * 1024;
// The largest picture the page takes (the WebAssembly memory holds its copies).
const kPagePixels = 20 * 1024 * 1024;

let chromium;
let server;
let page;
const problems = [];
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'flic-web-'));
const variants = makeVariants(scratch);

before(async () => {
  server = await serveFolder(webDir);
  chromium = await launchChromium();
  page = await watchPage(chromium.browser, problems);
  await page.goto(`${server.origin}/index.html`);
});

after(async () => {
  await chromium?.close();
  await server?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const sample = (name) => path.join(samplesDir, name);
const capitalised = (text) => text[0].toUpperCase() + text.slice(1);
// SHA-256 of RGBA bytes as RGB24, as nativeFrameHashes gives them.
const rgbHash = (rgba) => crypto.createHash('sha256').update(Buffer.from(rgba.filter((_, i) => i % 4 !== 3))).digest('hex');
// Steps the player's clock has made due at now: never fewer than at its anchor.
const dueAt = (now, clock, speed, [num, den]) =>
  clock.anchorSteps + Math.max(0, Math.floor(((now - clock.anchorTime) / 1000) * speed * den / num));

// Clicks a save button and waits for the browser to write the download.
async function download(button, name, on = page) {
  const folder = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const session = await on.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  await on.click(button);
  const file = path.join(folder, name);
  for (let waited = 0; !fs.existsSync(file); waited += 50) {
    assert.ok(waited < 10000, `no ${name} in ${fs.readdirSync(folder)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await session.detach();
  return file;
}
const decodeToRgb = (file) => {
  const run = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-vsync', '0', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                        { maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, String(run.stderr));
  return run.stdout;
};

// Each image of a GIF as FFmpeg decodes it, and its delay in cs.
const gifImages = (file) => {
  const run = spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'frame=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return { delays: run.stdout.trim().split('\n').map(Number), rgb: decodeToRgb(file) };
};

describe('frames and info panel against flic', () => {
  const files = [
    ...corpusFiles(),
    ...['anim.flc', 'anim.fli', 'looped.flc', 'unlooped.flc', 'still.flc', 'still-ring.flc', 'stamp.flc',
        'damaged.flc', 'cut-frames.flc'].map(sample),
    variants.halfCorpusFile,
  ].filter(Boolean);

  for (const file of files) {
    test(path.relative(path.dirname(path.dirname(file)), file), async () => {
      await page.evaluate(() => { flicPlayer.autoplay = false; });
      const shown = await inPage.open(page, file).finally(() => page.evaluate(() => { flicPlayer.autoplay = true; }));
      const info = nativeInfo(file);
      // Checked before flic decodes any frame of a picture this large.
      if (info && info.width * info.height > kPagePixels) {
        assert.equal(shown.state, 'error');
        assert.match(shown.message, /: the image is larger than the decoder's limits \(.+; the player takes up to 20,971,520\)\.$/);
        return;
      }
      const count = info ? Math.min(2 * info.frames + 1,
                                    Math.max(3, Math.floor(kCompareBytes / (info.width * info.height * 3 || 1)))) : 0;
      const native = info && info.width * info.height > 0 && info.frames > 0
        ? nativeFrameHashes(file, info.width, info.height, count) : { status: 1, hashes: [] };
      if (native.hashes.length === 0) {
        assert.equal(shown.state, 'error', `flic writes no frame (${native.stderr?.trim()}); the page should refuse it`);
        assert.match(shown.message, /^.+: .+\.$/);
        return;
      }
      assert.notEqual(shown.state, 'error', shown.message);
      assert.deepEqual(await inPage.infoPanel(page), {
        format: info.format,
        width: String(info.width),
        height: String(info.height),
        frames: String(info.frames),
        delay_ms: String(info.delay_ms),
        fps: info.fps === null ? 'as fast as possible' : info.fps.toFixed(2),
        aspect: info.aspect.join(':'),
        compression: info.compression,
        bits: String(info.bits),
        stamp: info.stamp ? info.stamp.join('×') : 'none',
      });

      const walked = await inPage.walkFrames(page, count);
      const frames = Math.min(walked.hashes.length, native.hashes.length);
      for (let i = 0; i < frames; ++i) {
        assert.equal(walked.hashes[i], native.hashes[i], `frame step ${i + 1} of ${count} differs from flic convert`);
      }
      if (native.status === 3) {
        // flic stops at the damaged or cut frame; so must the page, and say
        // so in the same words.
        assert.equal(walked.hashes.length, native.hashes.length, 'frames shown before the damaged one');
        const stop = native.stderr.match(/: (the file ends (?:before|inside) frame \d+|frame \d+ is damaged)\b/)?.[1];
        assert.ok(stop, native.stderr);
        assert.ok(walked.message.startsWith(`${capitalised(stop)}. The player shows `), `${walked.message} (flic: ${stop})`);
      } else {
        assert.equal(native.status, 0, native.stderr);
        assert.equal(walked.hashes.length, count, walked.message);
      }
    });
  }
});

describe('files the page refuses or cannot play through', () => {
  const cases = [
    { name: 'not FLIC', file: sample('not-flic.txt'), message: /^not-flic\.txt: not a FLIC file/ },
    { name: 'cut inside the header', file: sample('cut-header.flc'), message: /: the file header is incomplete, or the image is too large\.$/ },
    { name: 'frame 1 damaged', file: sample('damaged-first.flc'), message: /: frame 1 is damaged\.$/ },
    { name: 'empty image', file: sample('empty-image.flc'), message: /: the image is empty\.$/ },
    { name: 'header of 65535 x 65535', file: variants.hugeHeader, message: /: the image is larger than the decoder's limits\.$/ },
    {
      name: 'header of 5000 x 5000 (more than the page takes)', file: variants.largeHeader,
      message: /: the image is larger than the decoder's limits \(5000 × 5000 is 25,000,000 pixels; the player takes up to 20,971,520\)\.$/,
    },
    { name: 'one frame, cut after the header', file: variants.stillHeaderOnly, message: /: the file ends before frame 1\.$/ },
    { name: 'many frames, cut after the header', file: variants.animHeaderOnly, message: /: the file ends before frame 1\.$/ },
  ];
  for (const { name, file, message } of cases) {
    test(name, async () => {
      // A file with a stamp open before: nothing of it may stay on show.
      assert.equal((await inPage.open(page, sample('stamp.flc'))).state, 'paused');
      const problemsBefore = problems.length;
      const shown = await inPage.open(page, file);
      assert.deepEqual(problems.slice(problemsBefore), []);
      assert.equal(shown.state, 'error');
      assert.match(shown.message, message);
      assert.equal(await page.$eval('#message', (m) => m.className), 'error');
      const left = await page.evaluate(() => ({
        facts: [...document.querySelectorAll('#info [data-field]')].filter((field) => field.textContent !== '–')
          .map((field) => field.dataset.field),
        stampHidden: document.getElementById('stamp').hidden,
        counter: document.getElementById('counter').value,
        enabled: [...document.querySelectorAll('footer button')].filter((button) => !button.disabled && button.checkVisibility())
          .map((button) => button.id),
        playing: flicPlayer.playing,
      }));
      assert.deepEqual(left, { facts: [], stampHidden: true, counter: 'frame 0 / 0', enabled: [], playing: false });
      // And the next file plays.
      assert.equal((await inPage.open(page, sample('anim.flc'))).state, 'playing');
    });
  }

  test('damaged and cut files play their good frames, then say in libflic\'s words which frame stops them', async (t) => {
    const cases = [
      { file: sample('damaged.flc'), message: 'Frame 3 is damaged. The player shows the 2 frames before it.', frames: 2 },
      { file: sample('cut-frames.flc'), message: 'The file ends inside frame 2. The player shows the 1 frame before it.', frames: 1 },
      // Frame 1 itself is cut short: it shows as far as the file goes, and nothing plays on.
      {
        file: corpusFile('pillow/03r02.fli'),
        message: 'The file ends inside frame 1. The player shows frame 1 as far as the file goes.', frames: 1,
      },
    ];
    for (const { file, message, frames } of cases) {
      if (!file) {
        t.diagnostic('a corpus file is missing: its case is skipped');
        continue;
      }
      await inPage.open(page, file);
      await page.waitForFunction(() => document.getElementById('message').className === 'warning', { timeout: 5000 });
      assert.equal(await page.$eval('#message', (m) => m.textContent), message);
      // With loop on it goes on playing the good frames from frame 1, when there are more than one.
      assert.equal(await page.evaluate(() => flicPlayer.playing), frames > 1, path.basename(file));
      assert.ok(await page.evaluate(() => flicPlayer.frame) <= frames);
    }
  });
});

describe('playing', () => {
  // The frame shown at time t is the one the durations say: steps played
  // = floor(t x speed / duration) from the clock's anchor, never more (no
  // frame early), at most one fewer, at every display frame.
  for (const speed of [1, 2]) {
    test(`keeps to the clock at ${speed}x`, async () => {
      const file = variants.clockFile;
      const flicInfo = nativeInfo(file);
      await inPage.open(page, file);
      const samples = await inPage.sampleClock(page, speed, 2500);
      const duration = await page.evaluate(() => flicPlayer.shownDuration);
      assert.ok(duration[0] > 0);
      assert.ok(samples.length > 30, `only ${samples.length} animation frames in 2.5 s`);
      for (const { now, elapsed, steps, frame, clock } of samples) {
        const due = dueAt(now, clock, speed, duration);
        assert.ok(steps <= due, `at ${elapsed.toFixed(1)} ms: ${steps} steps played, only ${due} due`);
        assert.ok(steps >= due - 1, `at ${elapsed.toFixed(1)} ms: ${steps} steps played, ${due} due`);
        assert.equal(frame, (steps % flicInfo.frames) + 1);
      }
      const last = samples.at(-1);
      // A machine too busy to draw for a few frames starts the clock again (tested below).
      if (last.clock.gaps === 0) {
        assert.ok(last.steps >= Math.floor((2.4 * speed * duration[1]) / duration[0]) - 1, 'played through the whole time');
      }
    });
  }

  test('one playback loop, however many files were opened; a delay of 0 shows for 1/50 s', async () => {
    // Frame time 0, shown as every host shows it: 50 frames a second, by one loop.
    for (let open = 0; open < 3; ++open) assert.equal((await inPage.open(page, variants.zeroDelay)).state, 'playing');
    assert.deepEqual(await page.evaluate(() => [flicPlayer.frameDuration, flicPlayer.shownDuration]), [[0, 1], [1, 50]]);
    const { steps, displayFrames, seconds } = await page.evaluate(async () => {
      const first = flicPlayer.stepsPlayed;
      let count = 0;
      let start = 0;
      let last = 0;
      await new Promise((resolve) => {
        const sample = (now) => {
          if (count++ === 0) start = now;
          last = now;
          if (now - start < 1000) requestAnimationFrame(sample);
          else resolve();
        };
        requestAnimationFrame(sample);
      });
      return { steps: flicPlayer.stepsPlayed - first, displayFrames: count, seconds: (last - start) / 1000 };
    });
    assert.ok(displayFrames > 20, `only ${displayFrames} animation frames in 1 s`);
    // Three loops would play three frames a display frame, or three times the 50 a second.
    const due = Math.floor(seconds * 50);
    const played = `${steps} frames played in ${displayFrames} display frames, ${seconds.toFixed(2)} s`;
    assert.ok(steps <= Math.min(displayFrames, due) + 2, played);
    assert.ok(steps >= Math.min(displayFrames, due) / 2, played);
  });

  test('after a long gap the clock starts again at the next frame, without a burst of catch-up', async () => {
    const file = sample('anim.flc');
    const info = nativeInfo(file);
    const native = nativeFrameHashes(file, info.width, info.height, info.frames).hashes;
    assert.equal((await inPage.open(page, file)).state, 'playing');
    const { before, samples } = await page.evaluate(async () => {
      await new Promise((resolve) => setTimeout(resolve, 300));
      const before = flicPlayer.stepsPlayed;
      // No animation frame for 1.5 s: more than 20 frame times.
      for (const until = performance.now() + 1500; performance.now() < until;) {}
      const screen = document.getElementById('screen');
      const samples = [];
      await new Promise((resolve) => {
        const sample = (now) => {
          samples.push({
            now, steps: flicPlayer.stepsPlayed, frame: flicPlayer.frame, clock: flicPlayer.clock,
            pixels: Array.from(screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data),
          });
          if (samples.length < 30) requestAnimationFrame(sample);
          else resolve();
        };
        requestAnimationFrame(sample);
      });
      flicPlayer.pause();
      return { before, samples };
    });
    // The display frame that ends the gap may carry a time from before it
    // (headless Chromium's does): the clock sees the gap one frame later.
    const at = samples.findIndex((s) => s.clock.gaps > 0);
    assert.ok(at >= 0 && at <= 2, `the gap seen at display frame ${at}`);
    const gap = samples[at];
    assert.deepEqual({ gaps: gap.clock.gaps, anchorTime: gap.clock.anchorTime }, { gaps: 1, anchorTime: gap.now });
    let played = before;
    for (const { steps } of samples) {
      assert.ok(steps - played <= 1, `${steps - played} frames played in one display frame`);
      played = steps;
    }
    assert.equal(gap.steps, gap.clock.anchorSteps, 'the next frame is due at once');
    assert.equal(gap.frame, (gap.steps % info.frames) + 1);
    assert.equal(rgbHash(gap.pixels), native[gap.frame - 1], 'the frame shown is the one due');
    const duration = await page.evaluate(() => flicPlayer.shownDuration);
    for (const { now, steps, clock } of samples) {
      const due = dueAt(now, clock, 1, duration);
      assert.ok(steps <= due && steps >= due - 1, `${steps} steps played, ${due} due`);
    }
  });

  // Each display frame decodes only what its time allows: the page never
  // stalls to catch up (once 0.9 s, up to 600 frames decoded in one;
  // about 0.1 s now).
  test('frames slower to decode than their time: the page goes on drawing', async () => {
    const file = variants.slowFrames;
    assert.equal(nativeInfo(file).frames, 300);
    assert.equal((await inPage.open(page, file)).state, 'playing');
    const { longest, clock } = await page.evaluate(async () => {
      let last = performance.now();
      let longest = 0;
      await new Promise((resolve) => {
        const start = last;
        const sample = () => {
          const now = performance.now();
          longest = Math.max(longest, now - last);
          last = now;
          if (now - start < 2000) requestAnimationFrame(sample);
          else resolve();
        };
        requestAnimationFrame(sample);
      });
      flicPlayer.pause();
      return { longest, clock: flicPlayer.clock };
    });
    assert.ok(longest < 400, `${longest.toFixed(0)} ms between two display frames`);
    assert.ok(clock.gaps > 0, 'the clock started again at least once');
  });

  test('keys go to the control in focus when it takes them', async () => {
    await inPage.open(page, sample('anim.flc'));
    const cases = [
      { focus: '#loop', key: 'Space', shown: { playing: false, frame: 1, loop: false } },     // ticks the box
      { focus: '#play', key: 'Space', shown: { playing: true, frame: 1, loop: true } },       // one press, one toggle
      { focus: '#speed', key: 'ArrowDown', shown: { playing: false, frame: 1, loop: true } },  // the list's own
      { focus: '#forward', key: 'ArrowRight', shown: { playing: false, frame: 2, loop: true } }, // a button takes no arrows
      { focus: null, key: 'Space', shown: { playing: true, frame: 1, loop: true } },
    ];
    for (const { focus, key, shown } of cases) {
      await page.evaluate(async () => {
        flicPlayer.pause();
        await flicPlayer.goTo(1);
        document.getElementById('loop').checked = true;
        document.getElementById('speed').value = '1';
        document.activeElement?.blur();
      });
      if (focus) await page.focus(focus);
      await page.keyboard.press(key);
      await page.waitForFunction((frame) => flicPlayer.frame >= frame, {}, shown.frame);
      const state = await page.evaluate(() => ({
        playing: flicPlayer.playing, frame: flicPlayer.frame, loop: document.getElementById('loop').checked,
      }));
      if (shown.playing) state.frame = 1;  // it may have moved on since
      assert.deepEqual(state, shown, `${key} on ${focus ?? 'the page'}`);
    }
    await page.evaluate(() => {
      flicPlayer.pause();
      document.getElementById('loop').checked = true;
      document.getElementById('speed').value = '1';
    });
  });

  test('frame time and total in the facts', async () => {
    const cases = [
      { file: sample('anim.flc'), shown: { frame_time: '66 ms', total: '396 ms' } },  // 6 x 33/500 s
      { file: sample('anim.fli'), shown: { frame_time: '71.43 ms', total: '428.57 ms' } },  // 6 x 1/14 s
      { file: variants.longStill, shown: { frame_time: '10 ms', total: '3:20.00' } },  // 20,000 x 10 ms
      { file: variants.zeroDelay, shown: { frame_time: '0 (as fast as possible)', total: 'not timed' } },
    ];
    for (const { file, shown } of cases) {
      await inPage.open(page, file);
      const facts = await page.$$eval('#info [data-field="frame_time"], #info [data-field="total"]',
                                      (fields) => Object.fromEntries(fields.map((f) => [f.dataset.field, f.textContent])));
      assert.deepEqual(facts, shown, path.basename(file));
    }
  });

  test('keyboard, scrubber and loop toggle', async () => {
    const file = sample('anim.flc');
    const info = nativeInfo(file);
    const native = nativeFrameHashes(file, info.width, info.height, info.frames);
    await inPage.open(page, file);
    await page.evaluate(() => flicPlayer.pause());
    await page.keyboard.press('Home');
    assert.equal(await page.evaluate(() => flicPlayer.frame), 1);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => flicPlayer.frame), 3);
    assert.equal(await inPage.screenHash(page), native.hashes[2]);
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => flicPlayer.frame === 2);
    assert.equal(await inPage.screenHash(page), native.hashes[1], 'back a frame by replaying from frame 1');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction((last) => flicPlayer.frame === last, {}, info.frames);
    assert.equal(await inPage.screenHash(page), native.hashes[info.frames - 1], 'back from frame 1 to the last');
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => flicPlayer.playing), true);
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => flicPlayer.playing), false);

    await page.$eval('#scrubber', (scrubber) => {
      scrubber.value = '5';
      scrubber.dispatchEvent(new Event('input'));
    });
    await page.waitForFunction(() => flicPlayer.frame === 5);
    assert.equal(await inPage.screenHash(page), native.hashes[4]);
    assert.equal(await page.$eval('#counter', (c) => c.value), `frame 5 / ${info.frames}`);

    // Loop off: playing stops at the last frame.
    await page.$eval('#loop', (loop) => { loop.checked = false; });
    await page.evaluate(() => flicPlayer.play());
    await page.waitForFunction(() => !flicPlayer.playing, { timeout: 5000 });
    assert.equal(await page.evaluate(() => flicPlayer.frame), info.frames);
    await page.$eval('#loop', (loop) => { loop.checked = true; });
  });

  test('a replay from frame 1 gives way to a file opened or a seek made while it loads', async () => {
    const anim = sample('anim.flc');
    const other = sample('anim.fli');  // the same size, other frames
    const animFrames = nativeFrameHashes(anim, 24, 12, 6).hashes;
    const otherFirst = nativeFrameHashes(other, 24, 12, 1).hashes[0];
    assert.notEqual(animFrames[1], otherFirst);
    const cases = [
      // From frame 5 back to 2 (a replay) while the other file opens, its open begun first.
      { race: 'open', shown: { frame: 1, hash: otherFirst } },
      // From frame 5 back to 2 (a replay), then on to 6 before the replay is ready.
      { race: 'seek', shown: { frame: 6, hash: animFrames[5] } },
    ];
    await page.evaluate(() => { flicPlayer.autoplay = false; });
    try {
      for (const { race, shown } of cases) {
        await inPage.open(page, anim);
        await page.evaluate(async (kind, otherBytes) => {
          await flicPlayer.goTo(5);
          if (kind === 'open') await Promise.all([flicPlayer.open('other.fli', new Uint8Array(otherBytes)), flicPlayer.goTo(2)]);
          else await Promise.all([flicPlayer.goTo(2), flicPlayer.goTo(6)]);
        }, race, Array.from(fs.readFileSync(other)));
        assert.deepEqual({ frame: await page.evaluate(() => flicPlayer.frame), hash: await inPage.screenHash(page) }, shown, race);
      }
    } finally {
      await page.evaluate(() => { flicPlayer.autoplay = true; });
    }
  });

  test('a file dropped on the page opens', async () => {
    const before = await page.evaluate(() => Number(document.body.dataset.opened));
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'dropped.fli'));
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, Array.from(fs.readFileSync(sample('anim.fli'))));
    await page.waitForFunction((n) => Number(document.body.dataset.opened) > n, {}, before);
    assert.equal(await page.$eval('#info [data-field="file"]', (field) => field.textContent), 'dropped.fli');
    assert.equal(await page.evaluate(() => flicPlayer.playing), true);
  });

  test('integer scale with the pixel aspect, drawn pixelated', async () => {
    // 24 x 12, header aspect 6:5: pixels 5 wide to 6 tall, the rows stretched
    await inPage.open(page, sample('anim.flc'));
    await page.select('#scale', '3');
    const style = await page.$eval('#screen', (screen) => ({
      width: screen.style.width, height: screen.style.height,
      rendering: getComputedStyle(screen).imageRendering, pixels: [screen.width, screen.height],
    }));
    assert.deepEqual(style, { width: `${24 * 3}px`, height: '43.2px', rendering: 'pixelated', pixels: [24, 12] });
    await page.select('#scale', '0');
  });

  test('the picture is drawn in the pixel aspect, the reciprocal of the header\'s words', async (t) => {
    // [file, header x, header y]: a pixel is y wide to x tall.
    const cases = [
      [sample('anim.flc'), 6, 5],
      [variants.fiveBySix, 5, 6],
      [variants.pillowSixByFive, 6, 5],
      [variants.celSixByFive, 6, 5],
    ];
    for (const [file, x, y] of cases) {
      if (!file) {
        t.diagnostic('a corpus file is missing: its case is skipped');
        continue;
      }
      const name = path.basename(file);
      const info = nativeInfo(file);
      assert.deepEqual(info.aspect, [x, y], name);
      await inPage.open(page, file);
      for (const scale of ['2', '0']) {
        await page.select('#scale', scale);
        const shown = await page.$eval('#screen', (screen) => ({
          width: parseFloat(screen.style.width), height: parseFloat(screen.style.height),
          pixels: [screen.width, screen.height],
        }));
        assert.deepEqual(shown.pixels, [info.width, info.height], name);
        const expected = (info.width * y) / (info.height * x);
        assert.ok(Math.abs(shown.width / shown.height - expected) < 1e-9,
          `${name} at scale ${scale}: ${shown.width} x ${shown.height} px, not ${expected.toFixed(4)}:1`);
      }
    }
    await page.select('#scale', '0');
  });

  test('the postage stamp shows when the file has one', async () => {
    await inPage.open(page, sample('stamp.flc'));
    const stamp = await page.$eval('#stamp', (canvas) => ({ hidden: canvas.hidden, size: [canvas.width, canvas.height] }));
    assert.deepEqual(stamp, { hidden: false, size: [8, 5] });
    const native = nativeRgb(sample('stamp.flc'), 1, ['--stamp']);
    const shown = await page.$eval('#stamp', (canvas) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      return Array.from(data.filter((_, i) => i % 4 !== 3));
    });
    assert.deepEqual(Buffer.from(shown), native);
    await inPage.open(page, sample('anim.flc'));
    assert.equal(await page.$eval('#stamp', (canvas) => canvas.hidden), true);
  });
});

describe('saving', () => {
  test('"Save as GIF" writes the GIF flic writes: the same images, the same delays', async () => {
    const cases = [
      { file: sample('anim.flc') },
      { file: sample('anim.fli') },
      { file: variants.repeatedFrames, merges: true },  // unchanged frames lengthen the image before
      { file: variants.zeroDelay },                     // shown as 1/50 s
      { file: variants.shortDelay, merges: true },      // 5 ms frames, merged up to 2 cs
      { file: variants.clockFile },
    ];
    for (const { file, merges } of cases) {
      await inPage.open(page, file);
      const name = `${path.basename(file).replace(/\.[^.]*$/, '')}.gif`;
      const saved = gifImages(await download('#save-gif', name));
      const native = gifImages(nativeGif(file, path.join(fs.mkdtempSync(path.join(scratch, 'gif-')), name)));
      assert.deepEqual(saved.delays, native.delays, name);
      assert.ok(saved.rgb.equals(native.rgb), `${name}: the images differ from flic's`);
      if (merges) assert.ok(saved.delays.length < nativeInfo(file).frames - 1, `${name}: ${saved.delays.length} images`);
    }
  });

  test('"Save as GIF" works in the background, tells how far it is and can be cancelled', async () => {
    // 1,000 frames of 640 x 480, each new (a longer run is refused up front).
    await inPage.open(page, variants.longChanging);
    const folder = fs.mkdtempSync(path.join(scratch, 'downloads-'));
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    await page.click('#save-gif');
    await page.waitForFunction(() => document.getElementById('gif-progress').value > 0, { timeout: 10000 });
    const during = await page.evaluate(async () => {
      const stepsBefore = flicPlayer.stepsPlayed;
      await new Promise((resolve) => setTimeout(resolve, 300));
      return {
        progress: document.getElementById('gif-progress').value, of: document.getElementById('gif-progress').max,
        status: document.getElementById('gif-status').textContent,
        making: flicPlayer.makingGif, buttonHidden: document.getElementById('save-gif').hidden,
        played: flicPlayer.stepsPlayed > stepsBefore,
      };
    });
    assert.ok(during.progress > 0 && during.progress < during.of, `frame ${during.progress} of ${during.of}`);
    assert.equal(during.status, `GIF: frame ${during.progress} of 1000`);
    assert.deepEqual({ ...during, progress: 0, status: '' },
                     { progress: 0, status: '', of: 1000, making: true, buttonHidden: true, played: true });
    await page.click('#gif-cancel');
    const after = await page.evaluate(() => ({
      making: flicPlayer.makingGif, buttonHidden: document.getElementById('save-gif').hidden,
      jobHidden: document.getElementById('gif-job').hidden, message: document.getElementById('message').textContent,
    }));
    assert.deepEqual(after, { making: false, buttonHidden: false, jobHidden: true, message: '' });
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(fs.readdirSync(folder), [], 'nothing saved');
    await session.detach();
  });

  test('"Save frame as PNG" writes the frame shown', async () => {
    const file = sample('anim.fli');
    await inPage.open(page, file);
    await page.evaluate(async () => {
      flicPlayer.pause();
      await flicPlayer.goTo(4);
    });
    const png = await download('#save-png', 'anim-0004.png');
    assert.deepEqual(decodeToRgb(png), nativeRgb(file, 4).subarray(3 * 24 * 12 * 3));
  });
});

describe('flic.js for other pages', () => {
  test('loadFlic opens, steps and reads out frames; rejects what it cannot open', async () => {
    const file = sample('anim.fli');
    const native = nativeRgb(file, 2);
    const result = await page.evaluate(async (bytes, notFlic) => {
      const { loadFlic } = await import('./flic.js');
      const flic = await loadFlic(new Uint8Array(bytes));
      const first = Array.from(flic.rgba());
      const viewed = Array.from(flic.rgbaView());
      const stepped = flic.step();
      const second = Array.from(flic.rgba());
      const about = { width: flic.width, height: flic.height, frames: flic.frames, frameDuration: flic.frameDuration,
                      shownDuration: flic.shownDuration, stop: flic.stop,
                      aspect: flic.aspect, stamp: flic.stamp, stampRGBA: flic.stampRGBA() };
      flic.close();
      let refusal = null;
      try {
        await loadFlic(new Uint8Array(notFlic));
      } catch (error) {
        refusal = `${error.constructor.name}: ${error.message}`;
      }
      return { first, viewed, stepped, second, about, refusal };
    }, Array.from(fs.readFileSync(file)), Array.from(fs.readFileSync(sample('not-flic.txt'))));
    assert.deepEqual(result.about, {
      width: 24, height: 12, frames: 6, frameDuration: [1, 14], shownDuration: [1, 14], stop: null,
      aspect: [0, 0], stamp: null, stampRGBA: null,
    });
    assert.equal(result.stepped, true);
    assert.deepEqual(result.viewed, result.first);
    const rgb = (rgba) => Buffer.from(rgba.filter((_, i) => i % 4 !== 3));
    assert.deepEqual(Buffer.concat([rgb(result.first), rgb(result.second)]), native);
    assert.match(result.refusal, /^Error: not a FLIC file/);
  });
});

describe('from file://', () => {
  test('the page plays when opened as a file', async () => {
    const local = await watchPage(chromium.browser, problems);
    await local.goto(`file://${path.resolve(webDir, 'index.html')}`);
    const shown = await inPage.open(local, sample('anim.flc'));
    assert.equal(shown.state, 'playing');
    assert.equal(await local.evaluate(() => flicPlayer.frameDuration.join('/')), '33/500');
    // The GIF worker starts from a blob there too.
    const gif = await download('#save-gif', 'anim.gif', local);
    assert.deepEqual(gifImages(gif), gifImages(nativeGif(sample('anim.flc'), path.join(fs.mkdtempSync(path.join(scratch, 'gif-')), 'anim.gif'))));
    assert.deepEqual(local.requested.filter((url) => !/^(file|data|blob):/.test(url)), []);
    await local.close();
  });
});

describe('the page as a whole', () => {
  test('screenshot of a corpus file playing', async () => {
    const file = variants.screenshotFile;
    await inPage.open(page, file);
    await page.setViewport({ width: 1100, height: 700 });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const shot = path.join(artifacts, 'web-player.png');
    await page.screenshot({ path: shot });
    console.log(`# screenshot: ${shot} (${path.basename(file)})`);
    assert.equal(await page.evaluate(() => flicPlayer.playing), true);
  });

  // A phone's screen: the facts under the picture, the whole picture in
  // view and as wide as the screen allows, nothing to scroll sideways.
  test('on a 375 x 800 screen the whole picture shows, the facts under it', async () => {
    const viewport = page.viewport();
    try {
      await page.setViewport({ width: 375, height: 800 });
      for (const [file, shot] of [[variants.screenshotFile, 'web-player-375.png'], [variants.widePicture, 'web-player-375-wide.png']]) {
        await inPage.open(page, file);
        const { screen, info, width, height, scrollWidth } = await inPage.layout(page);
        const name = path.basename(file);
        assert.ok(screen.left >= 0 && screen.top >= 0 && screen.right <= width && screen.bottom <= height,
                  `${name}: the picture at ${JSON.stringify(screen)} in ${width} x ${height}`);
        assert.ok(screen.width >= 0.8 * (width - 16), `${name}: the picture is only ${screen.width} px wide`);
        assert.ok(info.top >= screen.bottom, `${name}: the facts at ${info.top}, the picture to ${screen.bottom}`);
        assert.ok(scrollWidth <= width, `${name}: the page is ${scrollWidth} px wide`);
        await page.screenshot({ path: path.join(artifacts, shot) });
        console.log(`# screenshot: ${path.join(artifacts, shot)} (${name})`);
      }
    } finally {
      await page.setViewport(viewport);
    }
  });

  test('decode speed in the browser beside the native module (a measurement, printed)', async (t) => {
    const file = variants.largestCorpusFile ?? sample('anim.flc');
    const info = nativeInfo(file);
    await inPage.open(page, file);
    // Round the file's loop twenty times over, so that the time is long enough to read.
    const frames = 20 * info.frames;
    // The best of three runs; each must step every frame (flic, timed
    // below, decodes them all) and serve each as RGBA when asked to.
    const best = async (withRgba) => {
      let top = 0;
      for (let run = 0; run < 3; ++run) {
        const { stepped, read, framesPerSecond } =
          await page.evaluate((count, rgba) => flicPlayer.decodeSpeed(count, rgba), frames, withRgba);
        assert.equal(stepped, frames, 'steps made before one was refused');
        assert.equal(read, withRgba ? frames : 0, 'frames served as RGBA');
        top = Math.max(top, framesPerSecond);
      }
      return top;
    };
    const browser = await best(true);
    const browserStepOnly = await best(false);
    // flic's time for the frames beyond frame 1, so that starting the
    // process and opening the file do not count.
    const nativeSeconds = Math.min(...[1, 2, 3].map(() => nativeDecodeSeconds(file, frames + 1) - nativeDecodeSeconds(file, 1)));
    const native = frames / nativeSeconds;
    t.diagnostic(`decode speed, ${path.basename(file)} (${info.width}x${info.height}, ${frames} frames, best of 3): ` +
                 `browser ${browserStepOnly.toFixed(0)} frames/s stepping, ${browser.toFixed(0)} frames/s stepping and reading RGBA; ` +
                 `native flic convert ${native.toFixed(0)} frames/s stepping and writing RGB24`);
  });

  test('no console errors and no requests beyond its own files', () => {
    assert.deepEqual(problems, []);
    const foreign = server.requests.filter((request) => !ownFiles.has(request));
    assert.deepEqual(foreign, []);
    const offSite = page.requested.filter((url) => !url.startsWith(`${server.origin}/`) && !/^(data|blob):/.test(url));
    assert.deepEqual(offSite, []);
    assert.ok(server.requests.includes('/flic.wasm'), 'flic.js fetched the .wasm beside it');
  });
});
