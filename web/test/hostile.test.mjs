// The browser module (flic.wasm through flic-core.js, in node: no page) on
// files made to cost as much as a few hundred bytes can ask for. Each call
// ends within a generous time with the documented answer; the module's
// memory stops at its maximum, and no call aborts the instance.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { describe, test } from 'node:test';

import { largeHeader, largeStamp, zeroSizeFrame } from './support/hostile-files.mjs';

const webDir = process.env.FLIC_WEB_DIR;
const srcDir = path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'src');
const makeFlicLoader = vm.runInThisContext(
  `${fs.readFileSync(path.join(srcDir, 'flic-core.js'), 'utf8')}\nmakeFlicLoader`);
const loadFlic = makeFlicLoader(() => fs.readFileSync(path.join(webDir, 'flic.wasm')));
// A file with count bytes of zeros after its frames.
const withTail = (bytes, count) => new Uint8Array(Buffer.concat([bytes, Buffer.alloc(count)]));

// Generous: a loaded machine; without the bounds these take minutes or abort.
const kSeconds = 20;
async function timed(what, body) {
  const start = performance.now();
  try {
    return await body();
  } finally {
    const seconds = (performance.now() - start) / 1000;
    assert.ok(seconds <= kSeconds, `${what} took ${seconds.toFixed(1)} s`);
  }
}

describe('hostile files through the browser module', { skip: !webDir && 'FLIC_WEB_DIR is not set' }, () => {
  // libflic's words for a limit, with the picture's figures where a reader
  // of the header alone could hold its picture to tell them.
  const refusals = [
    ['65535 x 65535', largeHeader(65535, 65535), { message: 'the image is larger than the decoder\'s limits' }],
    ['65535 x 10922', largeHeader(65535, 10922), { message: 'the image is larger than the decoder\'s limits' }],
    ['8192 x 8192', largeHeader(8192, 8192),
      { message: 'the image is larger than the decoder\'s limits (8192 × 8192 is 67,108,864 pixels; the player takes up to 20,971,520)' }],
    // As many pixels as the player takes, but the decoder's two copies
    // (40 MiB) and the RGBA (80 MiB) do not fit the memory (248 MiB) beside
    // the largest file the page takes, 128 MiB: the reader's window and
    // the decoder's few kilobytes are the bytes too many.
    ['5120 x 4096 in a file of 128 MiB',
      withTail(largeHeader(5120, 4096), (128 << 20) - largeHeader(5120, 4096).length),
      { message: 'the image is larger than the decoder\'s limits (5120 × 4096 is 20,971,520 pixels, more than ' +
                 `the player's memory holds beside the file's ${(128 << 20).toLocaleString('en-US')} bytes)` }],
  ];
  for (const [name, bytes, message] of refusals) {
    test(`a header of ${name} is refused with its message`, async () => {
      await timed(name, () => assert.rejects(loadFlic(bytes), message));
    });
  }

  test('a frame record of size 0 stops the playback at the frame before it', async () => {
    const file = await timed('open', () => loadFlic(zeroSizeFrame()));
    assert.equal(file.stop, null);
    assert.equal(file.step(), false);
    assert.equal(file.frame, 1);
    assert.deepEqual(file.stop, { frame: 2, text: 'frame 2 is damaged' });
    assert.equal(file.step(), false, 'nothing steps on after it');
    // Rewound, it plays frame 1 again and stops at the same place.
    const first = file.rgba();
    assert.equal(file.rewind(), true);
    assert.deepEqual({ frame: file.frame, stop: file.stop }, { frame: 1, stop: null });
    assert.deepEqual(file.rgba(), first);
    assert.equal(file.step(), false);
    assert.deepEqual(file.stop, { frame: 2, text: 'frame 2 is damaged' });
    assert.notEqual(file.rgba(), null);
    file.close();
  });

  test('an open file tells the limits a page keeps to: a picture, and a run of frames', async () => {
    const file = await loadFlic(largeHeader(320, 200));
    assert.deepEqual(file.limits, { picturePixels: 20 * 1024 * 1024, runPixels: 2 ** 30 });
    file.close();
    assert.ok(loadFlic.memoryPeak > 0 && loadFlic.memoryPeak <= 256 * 1024 * 1024, `${loadFlic.memoryPeak} bytes`);
  });

  test('a stamp of 4000 x 4000 is served whole, the memory permitting', async () => {
    const file = await timed('open', () => loadFlic(largeStamp(4000)));
    assert.deepEqual(file.stamp, { width: 4000, height: 4000 });
    const rgba = await timed('stamp', () => file.stampRGBA());
    assert.equal(rgba.length, 4000 * 4000 * 4);
    assert.notEqual(file.rgba(), null, 'the image still plays');
    file.close();
  });

  test('a stamp of 65535 x 65535 is not offered, and the file plays', async () => {
    const file = await timed('open', () => loadFlic(largeStamp(65535)));
    assert.equal(file.stamp, null);
    assert.equal(file.stampRGBA(), null);
    assert.equal(file.step(), true);
    file.close();
  });
});

// A stand-in for flic.wasm whose playerNew gives up as the decoder does
// when memory runs out: by the WASI exit (its C library's abort), or by a
// trap. What the page shows then comes from flic-core.js alone.
function givingUpModule(byExit) {
  const name = (text) => [text.length, ...Buffer.from(text)];
  const section = (id, content) => [id, content.length, ...content];
  const body = byExit ? [0x00, 0x20, 0x00, 0x10, 0x00, 0x00, 0x0b] : [0x00, 0x00, 0x0b];
  return new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, [2, 0x60, 1, 0x7f, 0, 0x60, 1, 0x7f, 1, 0x7f]),              // (i32) -> (), (i32) -> i32
    ...section(2, [1, ...name('wasi_snapshot_preview1'), ...name('proc_exit'), 0x00, 0]),
    ...section(3, [1, 1]),
    ...section(5, [1, 0x00, 1]),                                                // one page of memory
    ...section(7, [2, ...name('memory'), 0x02, 0, ...name('playerNew'), 0x00, 1]),
    ...section(10, [1, body.length, ...body]),
  ]);
}

describe('a decoder that runs out of memory', () => {
  const cases = [
    ['exits', true, 'the file needs more memory than the player has'],
    ['traps', false, /^the decoder stopped \(.+\); the file needs more memory than the player has$/],
  ];
  for (const [how, byExit, message] of cases) {
    test(`${how}: the call fails with the message the page shows, nothing else escapes`, async () => {
      const loader = makeFlicLoader(() => givingUpModule(byExit));
      await assert.rejects(loader(new Uint8Array([1, 2, 3])), (error) => {
        assert.equal(error.constructor, Error, 'a plain error, not the abort itself');
        assert.match(error.message, message instanceof RegExp ? message : new RegExp(`^${message}$`));
        return true;
      });
    });
  }
});

