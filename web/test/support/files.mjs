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

function corpusFile(name) {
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
