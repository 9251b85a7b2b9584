// What the native command-line host makes of a file: `flic info --json`
// and the raw RGB24 frames of `flic convert FILE -`.
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';

const flic = process.env.FLIC_EXE;

export function nativeInfo(file) {
  const run = spawnSync(flic, ['info', '--json', file], { encoding: 'utf8' });
  return run.status === 0 ? JSON.parse(run.stdout) : null;
}

// `flic convert -q --frames count [options] FILE -`: its RGB24 frames on stdout.
function convert(file, count, options = [], spawnOptions = { maxBuffer: 1 << 30 }) {
  return spawnSync(flic, ['convert', '-q', '--frames', String(count), ...options, file, '-'], spawnOptions);
}

// The frames flic writes for `count` steps (fewer when it meets a damaged
// frame: status 3), each as a SHA-256 of its RGB24 bytes.
export function nativeFrameHashes(file, width, height, count) {
  const run = convert(file, count);
  const size = width * height * 3;
  const hashes = [];
  for (let at = 0; size > 0 && at + size <= run.stdout.length; at += size) {
    hashes.push(crypto.createHash('sha256').update(run.stdout.subarray(at, at + size)).digest('hex'));
  }
  return { status: run.status, hashes, stderr: String(run.stderr) };
}

// options: more of flic convert's options, e.g. ['--stamp'].
export function nativeRgb(file, count, options = []) {
  return convert(file, count, options).stdout;
}

// The GIF `flic convert` writes of a file, at out.
export function nativeGif(file, out) {
  const run = spawnSync(flic, ['convert', '-q', file, out], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`flic convert ${file} ${out}: ${run.stderr}`);
  return out;
}

// Seconds that flic takes to decode count frames to raw RGB, thrown away.
export function nativeDecodeSeconds(file, count) {
  const start = process.hrtime.bigint();
  const run = convert(file, count, [], { stdio: ['ignore', 'ignore', 'pipe'] });
  if (run.status !== 0) throw new Error(`flic convert ${file}: ${run.stderr}`);
  return Number(process.hrtime.bigint() - start) / 1e9;
}
