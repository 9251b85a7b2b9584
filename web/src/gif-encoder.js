// A small animated-GIF encoder for frames of at most 256 colours (every
// FLIC frame is), with flic's GIF timing: a frame that shows the colours
// of the image before is not written again but lengthens that image; a
// changed frame is written as the rectangle around its changed pixels,
// in a local colour table of the colours it uses. Delays are whole
// centiseconds taken from the exact frame times, so the total does not
// drift. Browsers show a delay under 2 cs as 10 cs, so no image is shown
// for less: a frame that comes sooner after the image before is merged
// into it, and a last image that would be too short lengthens the one
// before instead. The frame time comes as the player shows it: a delay
// of 0 ("as fast as possible") is already the fastest frame every host
// shows (the decoder's shownDuration).

const GIF_SHORTEST_CS = 2;

// The output, in a buffer that doubles when a write needs more room.
class GifOutput {
  constructor() {
    this.buffer = new Uint8Array(1 << 16);
    this.length = 0;
  }

  room(count) {
    if (this.length + count <= this.buffer.length) return;
    const grown = new Uint8Array(Math.max(2 * this.buffer.length, this.length + count));
    grown.set(this.buffer.subarray(0, this.length));
    this.buffer = grown;
  }

  bytes(...values) {
    this.append(values);
  }

  append(array) {
    this.room(array.length);
    this.buffer.set(array, this.length);
    this.length += array.length;
  }

  word(value) {
    this.bytes(value & 255, (value >> 8) & 255);
  }

  result() {
    return this.buffer.slice(0, this.length);
  }
}

// When frame number `frame` (from 0) starts, in whole centiseconds: the
// exact time rounded to the nearest (a half up). BigInt: frame x num x 200
// passes 2^53 for long files of long frames.
function gifClock(frame, [num, den]) {
  const twice = 2n * BigInt(frame) * BigInt(num) * 100n + BigInt(den);
  return twice / (2n * BigInt(den));
}

// The delay of an image shown from frame first up to (not including) end.
function gifCentiseconds(first, end, duration) {
  const span = gifClock(end, duration) - gifClock(first, duration);
  return span > 0xffffn ? 0xffff : Number(span);
}

// The rectangle around the pixels that differ between two RGBA frames
// (as 32-bit words), right and bottom exclusive; null when none does.
// The first and the last differing pixels give the top and bottom rows
// and two columns inside it; in the rows between only the columns
// outside those are then looked at.
function gifChangedArea(before, after, width, height) {
  const count = width * height;
  let first = 0;
  while (first < count && before[first] === after[first]) ++first;
  if (first === count) return null;
  let last = count - 1;
  while (before[last] === after[last]) --last;
  const top = Math.floor(first / width);
  const bottom = Math.floor(last / width) + 1;
  let left = Math.min(first % width, last % width);
  let right = Math.max(first % width, last % width) + 1;
  for (let y = top; y < bottom; ++y) {
    const row = y * width;
    for (let x = 0; x < left; ++x) {
      if (before[row + x] !== after[row + x]) {
        left = x;
        break;
      }
    }
    for (let x = width - 1; x >= right; --x) {
      if (before[row + x] !== after[row + x]) {
        right = x + 1;
        break;
      }
    }
  }
  return { left, top, right, bottom };
}

// The indices of an area of a frame in a table of the colours it uses.
function gifColourTable(rgba, width, { left, top, right, bottom }) {
  const colours = new Map();
  const indices = new Uint8Array((right - left) * (bottom - top));
  let i = 0;
  for (let y = top; y < bottom; ++y) {
    for (let p = 4 * (y * width + left), end = 4 * (y * width + right); p < end; p += 4) {
      const key = (rgba[p] << 16) | (rgba[p + 1] << 8) | rgba[p + 2];
      let index = colours.get(key);
      if (index === undefined) {
        if (colours.size === 256) throw new Error('a frame has more than 256 colours');
        index = colours.size;
        colours.set(key, index);
      }
      indices[i++] = index;
    }
  }
  let bits = 1;
  while ((1 << bits) < colours.size) ++bits;
  const table = new Uint8Array(3 << bits);
  for (const [key, index] of colours) {
    table[3 * index] = key >> 16;
    table[3 * index + 1] = (key >> 8) & 255;
    table[3 * index + 2] = key & 255;
  }
  return { indices, table, bits };
}

// Variable-width LZW codes, packed least significant bit first into
// sub-blocks of up to 255 bytes.
function gifLzw(indices, minimumCodeSize, out) {
  const clear = 1 << minimumCodeSize;
  const end = clear + 1;
  const block = new Uint8Array(255);
  let held = 0;
  const flush = () => {
    out.bytes(held);
    out.append(block.subarray(0, held));
    held = 0;
  };
  let bitBuffer = 0;
  let bitCount = 0;
  const emit = (code, size) => {
    bitBuffer |= code << bitCount;
    bitCount += size;
    while (bitCount >= 8) {
      block[held++] = bitBuffer & 255;
      bitBuffer >>>= 8;
      bitCount -= 8;
      if (held === block.length) flush();
    }
  };
  let dictionary = new Map();
  let next = end + 1;
  let size = minimumCodeSize + 1;
  emit(clear, size);
  let prefix = indices.length ? indices[0] : -1;
  for (let i = 1; i < indices.length; ++i) {
    const key = prefix * 256 + indices[i];
    const known = dictionary.get(key);
    if (known !== undefined) {
      prefix = known;
      continue;
    }
    emit(prefix, size);
    if (next === 4096) {
      emit(clear, size);
      dictionary = new Map();
      next = end + 1;
      size = minimumCodeSize + 1;
    } else {
      dictionary.set(key, next);
      if (next === (1 << size) && size < 12) ++size;
      ++next;
    }
    prefix = indices[i];
  }
  if (prefix >= 0) emit(prefix, size);
  emit(end, size);
  // At most 254 bytes are held here (a full block was flushed at once).
  if (bitCount > 0) block[held++] = bitBuffer & 255;
  if (held) flush();
  out.bytes(0);
}

// One image: its descriptor, local colour table and LZW data.
function gifImage(rgba, width, area) {
  const out = new GifOutput();
  const { indices, table, bits } = gifColourTable(rgba, width, area);
  out.bytes(0x2c);
  out.word(area.left);
  out.word(area.top);
  out.word(area.right - area.left);
  out.word(area.bottom - area.top);
  out.bytes(0x80 | (bits - 1));
  out.append(table);
  const minimumCodeSize = Math.max(2, bits);
  out.bytes(minimumCodeSize);
  gifLzw(indices, minimumCodeSize, out);
  return out.result();
}

// frames: an iterable of RGBA arrays, taken one at a time; each is read
// only until the next is asked for (a generator may hand out views of a
// decoder's memory): the frame a viewer shows is kept as a copy.
// time: [num, den] seconds a frame shows, num > 0. Answers the GIF's
// bytes, the images written and the frames merged into an image before.
function encodeGif(width, height, frames, time) {
  const out = new GifOutput();
  out.append(new TextEncoder().encode('GIF89a'));
  out.word(width);
  out.word(height);
  out.bytes(0, 0, 0);  // no global colour table
  // Loop for ever (the application extension every browser honours).
  out.bytes(0x21, 0xff, 11);
  out.append(new TextEncoder().encode('NETSCAPE2.0'));
  out.bytes(3, 1, 0, 0, 0);

  let added = 0;         // frames taken
  let shown = null;      // the frame a viewer shows now, as 32-bit words
  let pending = null;    // the last image, written once its delay is known
  let written = null;    // where the delay of the image written last is, and its value
  let images = 0;
  const flush = (endFrame) => {
    const delay = Math.max(GIF_SHORTEST_CS, gifCentiseconds(pending.first, endFrame, time));
    out.bytes(0x21, 0xf9, 4, 0);
    written = { at: out.length, delay };
    out.word(delay);
    out.bytes(0, 0);
    out.append(pending.bytes);
    pending = null;
    ++images;
  };
  for (const rgba of frames) {
    const words = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
    let area = { left: 0, top: 0, right: width, bottom: height };
    if (added > 0) {
      area = gifChangedArea(shown, words, width, height);
      // The same colours, or too soon after the image before for a
      // viewer: the image before stays on.
      if (!area || gifCentiseconds(pending.first, added, time) < GIF_SHORTEST_CS) {
        ++added;
        continue;
      }
      flush(added);
    }
    pending = { first: added, bytes: gifImage(rgba, width, area) };
    shown = words.slice();
    ++added;
  }
  if (!pending) throw new Error('no frame to write');
  const lastSpan = gifCentiseconds(pending.first, added, time);
  if (lastSpan < GIF_SHORTEST_CS && written) {
    // The image before shows on for the last one's time, so the total stays true.
    const delay = Math.min(0xffff, written.delay + lastSpan);
    out.buffer[written.at] = delay & 255;
    out.buffer[written.at + 1] = delay >> 8;
  } else {
    flush(added);
  }
  out.bytes(0x3b);
  return { bytes: out.result(), images, merged: added - images };
}
