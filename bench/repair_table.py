#!/usr/bin/env python3
"""Frames recovered from damaged FLIC files: flic repair against FFmpeg and Pillow.

Rows: every corpus file that flic check does not find whole, then damaged
copies of whole corpus files (one kind of damage each: a frame type, a frame
size, a chunk size or header fields overwritten; a cut; bytes inserted or
deleted). For the copies the whole file is the oracle: a frame is correct
when it equals the whole file's frame at the same place, as the same decoder
gives it (flic's frames against flic's, FFmpeg's against FFmpeg's).

    python3 bench/repair_table.py --flic build/default/tools/flic \
        --corpus ../shared/corpus/real > table.md
"""

import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
from pathlib import Path


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def flic_frames(flic, path, size, frames=None):
    """RGB frames flic gives of path (its frame count, or frames)."""
    cmd = [flic, "convert", "-q", "-f", "rgb"]
    if frames:
        cmd += ["--frames", str(frames)]
    r = run(cmd + [path, "-"])
    data = r.stdout
    return [data[i:i + size] for i in range(0, len(data) - size + 1, size)] if size else []


def ffmpeg_frames(path, size):
    r = run(["ffmpeg", "-v", "quiet", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"])
    data = r.stdout
    return [data[i:i + size] for i in range(0, len(data) - size + 1, size)] if size else []


def pillow_frames(path):
    code = ("import sys\nfrom PIL import Image\nn=0\ntry:\n im=Image.open(sys.argv[1])\n"
            " while True:\n  im.load(); n+=1; im.seek(im.tell()+1)\nexcept Exception: pass\nprint(n)")
    r = run(["/usr/bin/python3", "-c", code, path])
    try:
        return int(r.stdout.strip() or 0)
    except ValueError:
        return 0


def info(flic, path):
    r = run([flic, "info", "--json", path])
    try:
        return json.loads(r.stdout.splitlines()[0])
    except (IndexError, ValueError):
        return None


def frame_starts(b):
    at = struct.unpack_from("<I", b, 80)[0] if b[4:6] == b"\x12\xaf" else 128
    at = at if at >= 128 else 128
    starts = []
    while at + 16 <= len(b):
        size = struct.unpack_from("<I", b, at)[0]
        starts.append(at)
        if size < 16:
            break
        at += size
    return starts


def damages(b):
    """(name, damaged bytes) for one whole file."""
    starts = frame_starts(b)
    out = []
    if len(starts) >= 3:
        k = starts[len(starts) // 2]
        d = bytearray(b); d[k + 4:k + 6] = b"\xfa\xf5"; out.append(("frame type", bytes(d)))
        d = bytearray(b); d[k:k + 4] = struct.pack("<I", 0x00FF00FF); out.append(("frame size", bytes(d)))
        d = bytearray(b); d[k + 16:k + 20] = struct.pack("<I", 0x7FFFFFFF); out.append(("chunk size", bytes(d)))
        d = bytearray(b); d[k:k] = b"\xee" * 37; out.append(("37 bytes inserted", bytes(d)))
        d = bytearray(b); del d[k + 2:k + 7]; out.append(("5 bytes deleted", bytes(d)))
    d = bytearray(b); d[6:8] = b"\0\0"; out.append(("header frame count 0", bytes(d)))
    d = bytearray(b); d[8:12] = b"\0\0\0\0"; out.append(("header 0 x 0", bytes(d)))
    out.append(("cut at 70 %", b[: len(b) * 7 // 10]))
    return out


def correct(frames, oracle):
    return sum(1 for i, f in enumerate(frames) if i < len(oracle) and f == oracle[i])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--flic", required=True)
    ap.add_argument("--corpus", required=True)
    args = ap.parse_args()
    corpus = Path(args.corpus)
    rows = [l.rstrip("\n").split("\t") for l in open(corpus / "MANIFEST.tsv")]
    head, rows = rows[0], rows[1:]
    files = [dict(zip(head, r))["file"] for r in rows]
    tmp = Path(tempfile.mkdtemp())
    real, made = [], []
    for name in files:
        path = str(corpus / name)
        whole = run([args.flic, "check", "-q", path]).returncode == 0
        if not whole:
            out = str(tmp / "r.flc")
            r = run([args.flic, "repair", "-q", path, out])
            about = info(args.flic, out) if r.returncode == 0 else None
            ours = 0
            if about:
                ours = len(flic_frames(args.flic, out, about["width"] * about["height"] * 3))
            src = info(args.flic, path)
            size = (src["width"] * src["height"] * 3) if src and src.get("width") else (
                about["width"] * about["height"] * 3 if about else 0)
            plays = run([args.flic, "repair", "--dry-run", "--json", path])
            try:
                reader = json.loads(plays.stdout)["reader_frames"]
            except (ValueError, KeyError):
                reader = 0
            real.append((name, reader, ours, len(ffmpeg_frames(path, size)), pillow_frames(path)))
            continue
        b = open(path, "rb").read()
        about = info(args.flic, path)
        if not about or about["frames"] < 3 or len(b) > 3_000_000:
            continue
        size = about["width"] * about["height"] * 3
        oracle = flic_frames(args.flic, path, size)
        ff_whole = ffmpeg_frames(path, size)
        for kind, d in damages(b):
            dmg = tmp / "d.bin"
            dmg.write_bytes(d)
            out = str(tmp / "r.flc")
            if os.path.exists(out):
                os.unlink(out)
            r = run([args.flic, "repair", "-q", str(dmg), out])
            ours = flic_frames(args.flic, out, size) if r.returncode == 0 else []
            ff = ffmpeg_frames(str(dmg), size)
            ok_ours = correct(ours, oracle)
            # FFmpeg shows a ring frame as a frame of its own: only the file's
            # frames, as flic counts them, are compared.
            ff_oracle = ff_whole[: len(oracle)]
            ok_ff = correct(ff, ff_oracle)
            # Where FFmpeg gets a frame right, ours must be right too.
            both = sum(1 for i in range(min(len(ff), len(ff_oracle)))
                       if ff[i] == ff_oracle[i] and i < len(oracle))
            ours_where_ff = sum(1 for i in range(min(len(ff), len(ff_oracle)))
                                if ff[i] == ff_oracle[i] and i < len(ours) and i < len(oracle)
                                and ours[i] == oracle[i])
            made.append((name, kind, len(oracle), len(ours), ok_ours, len(ff), ok_ff,
                         pillow_frames(str(dmg)), both, ours_where_ff))
    print("### Damaged and cut files of the corpus\n")
    print("| file | reader as it stands | flic repair | FFmpeg | Pillow |")
    print("|---|---:|---:|---:|---:|")
    for r in real:
        print("| %s | %d | %d | %d | %d |" % r)
    print("\nFFmpeg counts a ring frame as a frame of its own; flic repair's count leaves it out.\n")
    print("### Damaged copies of whole corpus files\n")
    print("| file | damage | whole frames | flic repair frames | of them correct | FFmpeg frames |"
          " of them correct | Pillow frames | FFmpeg right | ours right there |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    missed = 0
    for r in made:
        print("| %s | %s | %d | %d | %d | %d | %d | %d | %d | %d |" % r)
        if r[4] < r[6] or r[9] < r[8]:
            missed += 1
    tot = lambda i: sum(r[i] for r in made)
    print("| **all** | | %d | %d | %d | %d | %d | %d | %d | %d |" % tuple(tot(i) for i in range(2, 10)))
    print("\nCopies where flic repair gives fewer correct frames than FFmpeg, or gets wrong a"
          " frame FFmpeg gets right: %d of %d." % (missed, len(made)))


if __name__ == "__main__":
    sys.exit(main())
