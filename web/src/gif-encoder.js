// A small animated-GIF encoder for frames of at most 256 colours (every
// FLIC frame is): each frame gets a local colour table of the colours it
// uses and is LZW-compressed whole. Delays are whole centiseconds taken
// from the exact frame times, so the total does not drift.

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

function gifColourTable(rgba) {
  const colours = new Map();
  const indices = new Uint8Array(rgba.length / 4);
  for (let p = 0, i = 0; p < rgba.length; p += 4, ++i) {
    const key = (rgba[p] << 16) | (rgba[p + 1] << 8) | rgba[p + 2];
    let index = colours.get(key);
    if (index === undefined) {
      if (colours.size === 256) throw new Error('a frame has more than 256 colours');
      index = colours.size;
      colours.set(key, index);
    }
    indices[i] = index;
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

// frames: an iterable of RGBA arrays, taken one at a time (a generator
// that decodes each when asked holds one frame only); duration: [num, den]
// seconds.
function encodeGif(width, height, frames, duration) {
  const out = new GifOutput();
  out.append(new TextEncoder().encode('GIF89a'));
  out.word(width);
  out.word(height);
  out.bytes(0, 0, 0);  // no global colour table
  // Loop for ever (the application extension every browser honours).
  out.bytes(0x21, 0xff, 11);
  out.append(new TextEncoder().encode('NETSCAPE2.0'));
  out.bytes(3, 1, 0, 0, 0);
  const [num, den] = duration;
  let shown = 0;
  let centiseconds = 0;
  for (const rgba of frames) {
    ++shown;
    const until = Math.round((shown * num * 100) / den);
    const delay = Math.min(until - centiseconds, 65535);
    centiseconds = until;
    out.bytes(0x21, 0xf9, 4, 0);
    out.word(delay);
    out.bytes(0, 0);
    const { indices, table, bits } = gifColourTable(rgba);
    out.bytes(0x2c);
    out.word(0);
    out.word(0);
    out.word(width);
    out.word(height);
    out.bytes(0x80 | (bits - 1));
    out.append(table);
    const minimumCodeSize = Math.max(2, bits);
    out.bytes(minimumCodeSize);
    gifLzw(indices, minimumCodeSize, out);
  }
  out.bytes(0x3b);
  return out.result();
}
