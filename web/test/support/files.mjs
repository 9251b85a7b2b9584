// The files the tests feed the page: the real-file corpus (when present),
// the generated samples, and variants made here from them.
import fs from 'node:fs';
import path from 'node:path';

export const samplesDir = process.env.FLIC_SAMPLES_DIR;
const corpusDir = process.env.FLIC_CORPUS_DIR;

// Every file MANIFEST.tsv lists (cels and fuzzed files with other names
// too), or every .fli and .flc where there is no manifest.
export function corpusFiles() {
  if (!corpusDir || !fs.existsSync(corpusDir)) return [];
  const manifest = path.join(corpusDir, 'MANIFEST.tsv');
  const names = fs.existsSync(manifest)
    ? fs.readFileSync(manifest, 'utf8').split('\n').slice(1).map((line) => line.split('\t')[0]).filter(Boolean)
    : fs.readdirSync(corpusDir, { recursive: true }).filter((name) => /\.fl[ic]$/i.test(name));
  return names.map((name) => path.join(corpusDir, name)).filter((file) => fs.existsSync(file)).sort();
}

export function corpusFile(name) {
  const file = corpusDir && path.join(corpusDir, name);
  return file && fs.existsSync(file) ? file : null;
}

// The first count bytes of a file.
function cutTo(from, to, count) {
  fs.writeFileSync(to, fs.readFileSync(from).subarray(0, count));
  return to;
}

// A copy of a file with the header's width and height replaced.
function withSize(from, to, width, height) {
  const bytes = Buffer.from(fs.readFileSync(from));
  bytes.writeUInt16LE(width, 8);
  bytes.writeUInt16LE(height, 10);
  fs.writeFileSync(to, bytes);
  return to;
}

// A copy of a file with the header's pixel aspect words replaced.
function withAspect(from, to, x, y) {
  const bytes = Buffer.from(fs.readFileSync(from));
  bytes.writeUInt16LE(x, 38);
  bytes.writeUInt16LE(y, 40);
  fs.writeFileSync(to, bytes);
  return to;
}

// A copy of an FLC file with another frame delay, in ms.
function withSpeed(from, to, ms) {
  const bytes = Buffer.from(fs.readFileSync(from));
  bytes.writeUInt32LE(ms, 16);
  fs.writeFileSync(to, bytes);
  return to;
}

// A frame record of no chunks: the frame shows what the one before did.
function emptyFrame() {
  const record = Buffer.alloc(16);
  record.writeUInt32LE(16, 0);
  record.writeUInt16LE(0xf1fa, 4);
  return record;
}

// A copy of a file whose frames start right after its 128-byte header,
// with count unchanged frames put in after frame `after`.
function withEmptyFrames(from, to, after, count) {
  const bytes = fs.readFileSync(from);
  let at = 128;
  for (let frame = 0; frame < after; ++frame) at += bytes.readUInt32LE(at);
  const out = Buffer.concat([bytes.subarray(0, at), ...Array(count).fill(emptyFrame()), bytes.subarray(at)]);
  out.writeUInt32LE(out.length, 0);
  out.writeUInt16LE(bytes.readUInt16LE(6) + count, 6);
  fs.writeFileSync(to, out);
  return to;
}

// The 128-byte header of an FLC of width x height, frames frames of ms
// milliseconds each, frame 1 right behind it; the file's size is the
// caller's to write.
function flcHeader(width, height, frames, ms) {
  const header = Buffer.alloc(128);
  header.writeUInt16LE(0xaf12, 4);
  header.writeUInt16LE(frames, 6);
  header.writeUInt16LE(width, 8);
  header.writeUInt16LE(height, 10);
  header.writeUInt16LE(8, 12);
  header.writeUInt32LE(ms, 16);
  header.writeUInt32LE(128, 80);
  return header;
}

// An FLC of width x height whose frame 1 is black in a palette of one
// colour and whose frames after it change nothing: cheap to decode, and
// slow to make a GIF of only by its number of frames.
export function stillFrames(to, width, height, frames, ms) {
  const header = flcHeader(width, height, frames, ms);
  // COLOR_256 (4): one packet, skip 0, one colour, a pad byte; then BLACK (13).
  const colour = Buffer.from([14, 0, 0, 0, 4, 0, 1, 0, 0, 1, 40, 90, 200, 0]);
  const black = Buffer.from([6, 0, 0, 0, 13, 0]);
  const first = Buffer.concat([emptyFrame(), colour, black]);
  first.writeUInt32LE(first.length, 0);
  first.writeUInt16LE(2, 6);
  header.writeUInt32LE(128 + first.length, 84);
  const out = Buffer.concat([header, first, ...Array(frames - 1).fill(emptyFrame())]);
  out.writeUInt32LE(out.length, 0);
  fs.writeFileSync(to, out);
  return to;
}

// An FLC of width x height whose frames each write every pixel, a row
// at a time in BYTE_RUN runs of one colour (a palette in frame 1): small
// for its picture, and slower to decode than a frame time of 1 ms.
export function everyPixelFrames(to, width, height, frames, ms) {
  const header = flcHeader(width, height, frames, ms);
  const chunk = (type, payload) => {
    const padded = Buffer.concat([Buffer.alloc(6), payload, Buffer.alloc(payload.length & 1)]);
    padded.writeUInt32LE(padded.length, 0);
    padded.writeUInt16LE(type, 4);
    return padded;
  };
  // COLOR_256 (4): one packet of all 256 colours.
  const palette = Buffer.alloc(4 + 768);
  palette.writeUInt16LE(1, 0);
  for (let i = 0; i < 768; ++i) palette[4 + i] = (i * 37) & 255;
  const records = [];
  for (let frame = 0; frame < frames; ++frame) {
    // BYTE_RUN (15): per row a packet count byte (not read), then runs of up to 127.
    const rows = [];
    for (let y = 0; y < height; ++y) {
      rows.push(0);
      for (let x = 0; x < width; x += 127) rows.push(Math.min(127, width - x), (frame + y) & 255);
    }
    const chunks = [...(frame === 0 ? [chunk(4, palette)] : []), chunk(15, Buffer.from(rows))];
    const head = Buffer.alloc(16);
    head.writeUInt32LE(16 + chunks.reduce((sum, c) => sum + c.length, 0), 0);
    head.writeUInt16LE(0xf1fa, 4);
    head.writeUInt16LE(chunks.length, 6);
    records.push(head, ...chunks);
  }
  header.writeUInt32LE(128 + records[0].readUInt32LE(0), 84);
  const out = Buffer.concat([header, ...records]);
  out.writeUInt32LE(out.length, 0);
  fs.writeFileSync(to, out);
  return to;
}

// A file of a picture and a postage stamp of 4000 x 4000 each, with 80 MB
// of bytes past its frames: the file, the picture and the stamp (each held
// by the reader, as indices and as RGBA) need more than the 256 MiB the
// decoder's memory may grow to.
export function outOfMemory(from, to) {
  const bytes = Buffer.from(fs.readFileSync(from));
  bytes.writeUInt16LE(4000, 8);
  bytes.writeUInt16LE(4000, 10);
  // The stamp chunk (18) of frame 1: its height and width follow its header.
  for (let at = 128 + 16; at + 10 <= bytes.length && bytes.readUInt32LE(at) >= 6; at += bytes.readUInt32LE(at)) {
    if (bytes.readUInt16LE(at + 4) !== 18) continue;
    bytes.writeUInt16LE(4000, at + 6);
    bytes.writeUInt16LE(4000, at + 8);
    break;
  }
  fs.writeFileSync(to, Buffer.concat([bytes, Buffer.alloc(80 << 20)]));
  return to;
}

export function makeVariants(scratch) {
  const anim = path.join(samplesDir, 'anim.flc');
  const corpus = corpusFiles();
  const variants = {
    hugeHeader: withSize(anim, path.join(scratch, 'huge.flc'), 65535, 65535),
    largeHeader: withSize(anim, path.join(scratch, 'large.flc'), 5000, 5000),
    // Files that end right after their 128-byte header.
    stillHeaderOnly: cutTo(path.join(samplesDir, 'still.flc'), path.join(scratch, 'still-header-only.flc'), 128),
    animHeaderOnly: cutTo(anim, path.join(scratch, 'anim-header-only.flc'), 128),
    // A real file of many frames and a steady delay, to watch the clock by.
    clockFile: corpusFile('animator-pro/ANN2.FLI') ?? anim,
    screenshotFile: corpusFile('secondreality/PRAX4.FLI') ?? corpus[0] ?? anim,
    largestCorpusFile: corpus.reduce((largest, file) =>
      (!largest || fs.statSync(file).size > fs.statSync(largest).size ? file : largest), null),
    halfCorpusFile: null,
    // Delays of 0 ("as fast as possible"), and of 5 ms (under a GIF's shortest).
    zeroDelay: withSpeed(anim, path.join(scratch, 'anim-delay-0.flc'), 0),
    shortDelay: withSpeed(anim, path.join(scratch, 'anim-delay-5.flc'), 5),
    // Frames 3 and 4 show frame 2 again.
    repeatedFrames: withEmptyFrames(anim, path.join(scratch, 'anim-repeated.flc'), 2, 2),
    longStill: stillFrames(path.join(scratch, 'long-still.flc'), 640, 480, 20000, 10),
    // 1,000 frames of 640 x 480 that each change every pixel (6 MB): a
    // GIF of it takes seconds, within what a save may decode.
    longChanging: everyPixelFrames(path.join(scratch, 'long-changing.flc'), 640, 480, 1000, 10),
    // 300 frames of 2000 x 2000 at 1 ms (20 MB).
    slowFrames: everyPixelFrames(path.join(scratch, 'slow-frames.flc'), 2000, 2000, 300, 1),
    // A picture wider than a phone's screen, and one as wide.
    widePicture: corpusFile('onyx_anim-ffmpeg-samples/hx33b2.fli') ?? anim,
    // Header aspects of 5:6 (pixels 6 wide to 5 tall) and, in real files, 6:5.
    fiveBySix: withAspect(anim, path.join(scratch, 'anim-5-6.flc'), 5, 6),
    pillowSixByFive: corpusFile('pillow/2422.flc'),
    celSixByFive: corpusFile('animator-pro/S-BULLET.CEL'),
  };
  // A real file cut in the middle: it plays up to where the data ends.
  const whole = corpusFile('animator-pro/ANN2.FLI');
  if (whole) {
    const bytes = fs.readFileSync(whole);
    variants.halfCorpusFile = path.join(scratch, 'ANN2-first-half.FLI');
    fs.writeFileSync(variants.halfCorpusFile, bytes.subarray(0, bytes.length >> 1));
  }
  return variants;
}
