// The player page and flic.js in a real Chromium, against the native host:
// every frame the page shows must be the bytes `flic convert` writes, the
// info panel must say what `flic info --json` says, and playing must keep
// to the file's clock.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import { launchChromium, watchPage } from './support/browser.mjs';
import { nativeDecodeSeconds, nativeFrameHashes, nativeInfo, nativeRgb } from './support/native.mjs';
import { serveFolder } from './support/server.mjs';
import { corpusFiles, makeVariants, samplesDir } from './support/files.mjs';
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
        assert.match(shown.message, /the image is too large for the player/);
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
        // flic stops at the damaged frame; so must the page, and say so.
        assert.equal(walked.hashes.length, native.hashes.length, 'frames shown before the damaged one');
        assert.match(walked.message, /^Frame \d+ of \d+ is damaged or cut short/);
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
    { name: 'cut inside the header', file: sample('cut-header.flc'), message: /cannot open it: the file header is incomplete/ },
    { name: 'frame 1 damaged', file: sample('damaged-first.flc'), message: /frame 1 is damaged/ },
    { name: 'empty image', file: sample('empty-image.flc'), message: /the image is empty/ },
    { name: 'header of 65535 x 65535', file: variants.hugeHeader, message: /too large/ },
    { name: 'header of 5000 x 5000 (more than the page takes)', file: variants.largeHeader, message: /too large for the player/ },
    { name: 'one frame, cut after the header', file: variants.stillHeaderOnly, message: /: the file ends before frame 1\.$/ },
    { name: 'many frames, cut after the header', file: variants.animHeaderOnly, message: /: the file ends before frame 1\.$/ },
  ];
  for (const { name, file, message } of cases) {
    test(name, async () => {
      const shown = await inPage.open(page, file);
      assert.equal(shown.state, 'error');
      assert.match(shown.message, message);
      assert.equal(await page.$eval('#message', (m) => m.className), 'error');
    });
  }

  test('damaged and cut files play their good frames, then say which frame stops them', async () => {
    for (const [name, frame] of [['damaged.flc', 3], ['cut-frames.flc', 2]]) {  // frame 2 is the one cut short
      await inPage.open(page, sample(name));
      await page.waitForFunction(() => document.getElementById('message').className === 'warning', { timeout: 5000 });
      const message = await page.$eval('#message', (m) => m.textContent);
      assert.match(message, new RegExp(`^Frame ${frame} of \\d+ is damaged or cut short`));
      // With loop on it goes on playing the good frames from frame 1.
      assert.equal(await page.evaluate(() => flicPlayer.playing), true);
      assert.ok(await page.evaluate(() => flicPlayer.frame) < frame);
    }
  });
});

describe('playing', () => {
  // The frame shown at time t is the one the durations say: steps played
  // = floor(t x speed / duration), within one frame, at every display frame.
  for (const speed of [1, 2]) {
    test(`keeps to the clock at ${speed}x`, async () => {
      const file = variants.clockFile;
      const flicInfo = nativeInfo(file);
      await inPage.open(page, file);
      const samples = await inPage.sampleClock(page, speed, 2500);
      const [num, den] = await page.evaluate(() => flicPlayer.frameDuration);
      assert.ok(num > 0);
      assert.ok(samples.length > 30, `only ${samples.length} animation frames in 2.5 s`);
      for (const { elapsed, steps, frame } of samples) {
        const due = Math.floor((elapsed / 1000) * speed * den / num);
        assert.ok(Math.abs(steps - due) <= 1, `at ${elapsed.toFixed(1)} ms: ${steps} steps played, ${due} due`);
        assert.equal(frame, (steps % flicInfo.frames) + 1);
      }
      const last = samples.at(-1);
      assert.ok(last.steps >= Math.floor((2.4 * speed * den) / num) - 1, 'played through the whole time');
    });
  }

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
  // Clicks a save button and waits for the browser to write the download.
  async function download(button, name) {
    const folder = fs.mkdtempSync(path.join(scratch, 'downloads-'));
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    await page.click(button);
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

  test('"Save as GIF" writes the frames flic decodes', async () => {
    const file = sample('anim.flc');
    const info = nativeInfo(file);
    await inPage.open(page, file);
    const gif = await download('#save-gif', 'anim.gif');
    assert.deepEqual(decodeToRgb(gif), nativeRgb(file, info.frames));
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
      const stepped = flic.step();
      const second = Array.from(flic.rgba());
      const about = { width: flic.width, height: flic.height, frames: flic.frames, frameDuration: flic.frameDuration,
                      aspect: flic.aspect, stamp: flic.stamp, stampRGBA: flic.stampRGBA() };
      flic.close();
      let refusal = null;
      try {
        await loadFlic(new Uint8Array(notFlic));
      } catch (error) {
        refusal = `${error.constructor.name}: ${error.message}`;
      }
      return { first, stepped, second, about, refusal };
    }, Array.from(fs.readFileSync(file)), Array.from(fs.readFileSync(sample('not-flic.txt'))));
    assert.deepEqual(result.about, { width: 24, height: 12, frames: 6, frameDuration: [1, 14], aspect: [0, 0], stamp: null, stampRGBA: null });
    assert.equal(result.stepped, true);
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
