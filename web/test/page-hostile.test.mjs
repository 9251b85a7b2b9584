// The page on files made to cost far more than their bytes: each opens
// (or is refused) within a generous time, with the documented message,
// the decoders' memory and the page's JS heap stay bounded, and the page
// still answers a click afterwards. And "Save as GIF" refuses, before it
// starts, a file with more to decode than a save may.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchChromium, watchPage } from './support/browser.mjs';
import { everyPixelFrames, outOfMemory, samplesDir, stillFrames } from './support/files.mjs';
import { largeHeader, largeStamp, zeroSizeFrame } from './support/hostile-files.mjs';
import { inPage } from './support/page.mjs';
import { serveFolder } from './support/server.mjs';

const webDir = process.env.FLIC_WEB_DIR;
// Generous, for a loaded machine: without the bounds these took minutes,
// froze the page or never finished opening.
const kSeconds = 30;
// A decoder's WebAssembly memory stops at 256 MiB; the page's own heap
// holds a picture or two of at most 20 Mi pixels beside the file.
const kDecoderBytes = 256 * 1024 * 1024;
const kHeapBytes = 512 * 1024 * 1024;

let chromium;
let server;
let page;
const problems = [];
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'flic-web-hostile-'));
const write = (name, bytes) => {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, bytes);
  return file;
};

before(async () => {
  if (!webDir) return;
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

const shown = () => page.evaluate(() => ({
  state: document.body.dataset.state,
  message: document.getElementById('message').textContent,
  kind: document.getElementById('message').className,
}));

// The longest time between two display frames over ms: what a user sees
// as the page freezing.
const longestDisplayGap = (ms) => page.evaluate((duration) => new Promise((resolve) => {
  const start = performance.now();
  let last = start;
  let longest = 0;
  const sample = (now) => {
    longest = Math.max(longest, now - last);
    last = now;
    if (now - start < duration) requestAnimationFrame(sample);
    else resolve(longest);
  };
  requestAnimationFrame(sample);
}), ms);

describe('hostile files in the page', { skip: !webDir && 'FLIC_WEB_DIR is not set' }, () => {
  const cases = [
    {
      name: 'a frame record of size 0',
      file: () => write('zero-size-frame.flc', zeroSizeFrame()),
      // Frame 1 shows; the damaged record stops playing there.
      settled: () => document.getElementById('message').className === 'warning' && document.body.dataset.state === 'paused',
      state: 'paused',
      message: /^Frame 2 is damaged\. The player shows the 1 frame before it\.$/,
    },
    {
      name: 'a header of 65535 x 65535',
      file: () => write('huge.flc', largeHeader(65535, 65535)),
      state: 'error',
      message: /^huge\.flc: the image is larger than the decoder's limits\.$/,
    },
    {
      name: 'a header of 65535 x 10922',
      file: () => write('large.flc', largeHeader(65535, 10922)),
      state: 'error',
      message: /^large\.flc: the image is larger than the decoder's limits\.$/,
    },
    {
      name: 'a picture just past the player\'s limit (5121 x 4096)',
      file: () => write('past-limit.flc', largeHeader(5121, 4096)),
      state: 'error',
      message: /^past-limit\.flc: the image is larger than the decoder's limits \(5121 × 4096 is 20,975,616 pixels; the player takes up to 20,971,520\)\.$/,
    },
    {
      name: 'a stamp of 4000 x 4000',
      file: () => write('large-stamp.flc', largeStamp(4000)),
      settled: () => !document.getElementById('stamp').hidden,
      state: 'playing',
      message: /^$/,
      // The stamp shows at its width, within the page.
      check: async () => {
        const stamp = await page.evaluate(() => ({
          width: document.getElementById('stamp').width,
          fits: document.documentElement.scrollWidth <= window.innerWidth,
        }));
        assert.deepEqual(stamp, { width: 4000, fits: true });
      },
    },
    {
      // Once the decoder ran out of memory reading the stamp, and the page
      // stuck at "Opening…": now the player declines the stamp up front.
      name: 'a picture and a stamp of 4000 x 4000 and 80 MB: more than the decoder\'s memory holds',
      file: () => outOfMemory(path.join(samplesDir, 'stamp.flc'), path.join(scratch, 'out-of-memory.flc')),
      state: 'paused',
      message: /^$/,
      check: async () => {
        const shownNow = await page.evaluate(() => ({
          picture: document.getElementById('screen').width,
          stampHidden: document.getElementById('stamp').hidden,
        }));
        assert.deepEqual(shownNow, { picture: 4000, stampHidden: true });
      },
    },
    {
      name: '1 ms frames of 1000 x 1000',
      file: () => everyPixelFrames(path.join(scratch, 'fast-frames.flc'), 1000, 1000, 120, 1),
      state: 'playing',
      message: /^$/,
      // Frames due faster than they decode: the page draws what each
      // display frame's time allows, and goes on drawing.
      check: async () => {
        const longest = await longestDisplayGap(2000);
        assert.ok(longest < 1000, `${longest.toFixed(0)} ms between two display frames`);
        assert.ok((await page.evaluate(() => flicPlayer.stepsPlayed)) > 1, 'it plays');
      },
    },
  ];

  for (const { name, file, settled, state, message, check } of cases) {
    test(name, async (t) => {
      const made = file();
      assert.ok(fs.statSync(made).size < (100 << 20));
      const problemsBefore = problems.length;
      const start = performance.now();
      await inPage.open(page, made);
      if (settled) await page.waitForFunction(settled, { timeout: kSeconds * 1000 });
      const seconds = (performance.now() - start) / 1000;
      assert.ok(seconds < kSeconds, `opened in ${seconds.toFixed(1)} s`);
      const now = await shown();
      assert.equal(now.state, state, now.message);
      assert.match(now.message, message);
      if (state === 'error') assert.equal(now.kind, 'error');
      await check?.();
      assert.deepEqual(problems.slice(problemsBefore), [], 'no page error');

      const { JSHeapUsedSize } = await page.metrics();
      assert.ok(JSHeapUsedSize < kHeapBytes, `JS heap ${JSHeapUsedSize} bytes`);
      const decoder = await page.evaluate(() => flicPlayer.decoderMemoryPeak);
      assert.ok(decoder <= kDecoderBytes, `decoder memory ${decoder} bytes`);
      t.diagnostic(`${seconds.toFixed(2)} s to settle; JS heap ${(JSHeapUsedSize / 1048576).toFixed(0)} MiB; ` +
                   `decoder memory at most ${(decoder / 1048576).toFixed(0)} MiB so far`);

      // Still responsive: a click is handled, within a time a user would wait.
      const clickStart = performance.now();
      if (state === 'playing') {
        await page.click('#play');
        assert.equal((await shown()).state, 'paused', 'Play/Pause answers');
      } else {
        const loopBefore = await page.$eval('#loop', (box) => box.checked);
        await page.click('#loop');
        assert.equal(await page.$eval('#loop', (box) => box.checked), !loopBefore, 'the click reached the page');
        await page.click('#loop');
      }
      const clickSeconds = (performance.now() - clickStart) / 1000;
      assert.ok(clickSeconds < 5, `the clicks took ${clickSeconds.toFixed(1)} s`);
      // And a real file plays after it.
      assert.equal((await inPage.open(page, path.join(samplesDir, 'anim.flc'))).state, 'playing');
    });
  }
});

describe('"Save as GIF" within the limits', { skip: !webDir && 'FLIC_WEB_DIR is not set' }, () => {
  test('a file with more frames x pixels than a save decodes is refused before a worker starts', async () => {
    // 20,000 frames of 640 x 480: 6,144,000,000 pixels (of 1,073,741,824).
    const file = stillFrames(path.join(scratch, 'long-still.flc'), 640, 480, 20000, 10);
    assert.equal((await inPage.open(page, file)).state, 'playing');
    const start = performance.now();
    await page.click('#save-gif');
    const after = await page.evaluate(() => ({
      making: flicPlayer.makingGif,
      jobHidden: document.getElementById('gif-job').hidden,
      message: document.getElementById('message').textContent,
      kind: document.getElementById('message').className,
      playing: flicPlayer.playing,
    }));
    assert.ok(performance.now() - start < 5000);
    assert.deepEqual(after, {
      making: false, jobHidden: true, kind: 'error', playing: true,
      message: 'Cannot make long-still.gif: the run would decode 20,000 frames of 640 × 480 (6,144,000,000 pixels), ' +
               'past the page\'s limit of 1,073,741,824; `flic convert --max-total-pixels N` makes it.',
    });
  });

  test('a file just within the limit is made', async () => {
    // 3,495 frames of 640 x 480: 1,073,664,000 pixels.
    const file = stillFrames(path.join(scratch, 'within.flc'), 640, 480, 3495, 10);
    await inPage.open(page, file);
    await page.click('#save-gif');
    assert.equal(await page.evaluate(() => flicPlayer.makingGif), true, 'the worker started');
    await page.waitForFunction(() => !flicPlayer.makingGif, { timeout: kSeconds * 1000 });
    assert.equal(await page.$eval('#message', (m) => m.textContent), '');
  });
});
