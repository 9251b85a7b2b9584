// The page's GIF encoder on its own, in node: the changed rectangle
// against a pixel-by-pixel search, and the timing against flic's rules.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

const source = fs.readFileSync(new URL('../src/gif-encoder.js', import.meta.url), 'utf8');
const { gifChangedArea, gifCentiseconds } = new Function(`${source}; return { gifChangedArea, gifCentiseconds };`)();

function everyPixel(before, after, width, height) {
  let [left, top, right, bottom] = [width, height, 0, 0];
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (before[y * width + x] === after[y * width + x]) continue;
      [left, top, right, bottom] = [Math.min(left, x), Math.min(top, y), Math.max(right, x + 1), y + 1];
    }
  }
  return right > left ? { left, top, right, bottom } : null;
}

test('the changed rectangle is the one around every changed pixel', () => {
  let seed = 1;
  const random = (n) => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed % n;
  };
  // Small pictures with a few changed pixels reach every arrangement:
  // one pixel, one row, a column left of the first change, none at all.
  for (let round = 0; round < 5000; ++round) {
    const [width, height] = [1 + random(7), 1 + random(7)];
    const before = new Uint32Array(width * height).map(() => random(2));
    const after = before.slice();
    for (let change = random(5); change > 0; --change) after[random(after.length)] ^= 1 + random(3);
    assert.deepEqual(gifChangedArea(before, after, width, height), everyPixel(before, after, width, height),
                     `${width} x ${height}: ${before} -> ${after}`);
  }
});

test('delays are the exact start times rounded to the nearest cs, without drift', () => {
  const cases = [
    { duration: [1, 14], first: 0, end: 1, cs: 7 },     // 7.14 cs
    { duration: [1, 14], first: 3, end: 4, cs: 8 },     // 21.43 -> 28.57 cs: 21 to 29
    { duration: [1, 200], first: 0, end: 1, cs: 1 },    // 0.5 cs rounds up
    { duration: [1, 1000], first: 0, end: 1, cs: 0 },
    { duration: [4294967295, 1000], first: 65534, end: 65535, cs: 0xffff },  // capped, exactly counted
  ];
  for (const { duration, first, end, cs } of cases) {
    assert.equal(gifCentiseconds(first, end, duration), cs, `${duration.join('/')} s, frames ${first} to ${end}`);
  }
});
