// The browser module (flic.wasm through flic-core.js, in node: no page) on
// files made to cost as much as a few hundred bytes can ask for. Each call
// ends within a generous time with the documented answer; the module's
// memory stops at its maximum, and no call aborts the instance.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { describe, test } from 'node:test';

const webDir = process.env.FLIC_WEB_DIR;
const srcDir = path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'src');
const makeFlicLoader = vm.runInThisContext(
  `${fs.readFileSync(path.join(srcDir, 'flic-core.js'), 'utf8')}\nmakeFlicLoader`);
const loadFlic = makeFlicLoader(() => fs.readFileSync(path.join(webDir, 'flic.wasm')));

// A FLC file: the 128-byte header, then the frames (each a list of chunks).
function flc({ frames, width, height, speed = 10 }, frameList) {
  const chunk = (type, payload = Buffer.alloc(0), size = 6 + payload.length) => {
    const head = Buffer.alloc(6);
    head.writeUInt32LE(size, 0);
    head.writeUInt16LE(type, 4);
    return Buffer.concat([head, payload]);
  };
  const body = frameList.map(({ chunks, size }) => {
    const data = Buffer.concat(chunks.map((c) => chunk(...c)));
    const head = Buffer.alloc(16);
    head.writeUInt32LE(size ?? 16 + data.length, 0);
    head.writeUInt16LE(0xF1FA, 4);
    head.writeUInt16LE(chunks.length, 6);
    return Buffer.concat([head, data]);
  });
  const header = Buffer.alloc(128);
  const all = Buffer.concat(body);
  header.writeUInt32LE(128 + all.length, 0);
  header.writeUInt16LE(0xAF12, 4);
  header.writeUInt16LE(frames, 6);
  header.writeUInt16LE(width, 8);
  header.writeUInt16LE(height, 10);
  header.writeUInt16LE(8, 12);
  header.writeUInt32LE(speed, 16);
  header.writeUInt16LE(1, 38);
  header.writeUInt16LE(1, 40);
  header.writeUInt32LE(128, 80);
  return new Uint8Array(Buffer.concat([header, all]));
}
const BLACK = [13];
const stamp = (width, height) => {
  const payload = Buffer.alloc(12);
  payload.writeUInt16LE(height, 0);
  payload.writeUInt16LE(width, 2);
  payload.writeUInt16LE(1, 4);
  payload.writeUInt32LE(6, 6);
  payload.writeUInt16LE(99, 10);
  return [18, payload];
};
const largeHeader = (width, height) =>
  flc({ frames: 2, width, height }, [{ chunks: [BLACK] }, { chunks: [] }]);
const largeStamp = (side) =>
  flc({ frames: 2, width: 320, height: 200 }, [{ chunks: [BLACK, stamp(side, side)] }, { chunks: [] }]);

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
  const refusals = [
    ['65535 x 65535', largeHeader(65535, 65535), /the image is too large|cannot open it/],
    ['65535 x 10922', largeHeader(65535, 10922), /the image is too large|cannot open it/],
    // Allocated by the reader, refused by the player from the header.
    ['8192 x 8192', largeHeader(8192, 8192), /the image is too large for the player/],
  ];
  for (const [name, bytes, message] of refusals) {
    test(`a header of ${name} is refused with its message`, async () => {
      await timed(name, () => assert.rejects(loadFlic(bytes), message));
    });
  }

  test('a frame record of size 0 stops the playback at the frame before it', async () => {
    const bytes = flc({ frames: 3000, width: 640, height: 480 },
      [{ chunks: [BLACK] }, { chunks: [BLACK], size: 0 }]);
    const file = await timed('open', () => loadFlic(bytes));
    assert.equal(file.step(), false);
    assert.equal(file.frame, 1);
    assert.equal(file.step(), false, 'nothing steps on after it');
    assert.notEqual(file.rgba(), null);
    file.close();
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
