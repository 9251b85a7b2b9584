#!/usr/bin/env python3
"""flic encode's file sizes on the corpus, and its speed beside FFmpeg's GIF.

sizes: every whole corpus file (MANIFEST.tsv, no structure anomalies)
encoded again in both profiles, beside the original and GIMP's export of
the same frames (gimp-console in batch mode, all files in one session). Like
for like: the original is counted without its prefix chunk (we write none),
and ours carry a postage stamp only where the original has one.

speed: `flic encode FILE out.flc` against `ffmpeg -i FILE out.gif` on the
same inputs, in alternating pairs; the medians of the times and their ratio.

  bench/encode_bench.py sizes --flic build/default/tools/flic [--markdown-into bench/README.md]
  bench/encode_bench.py speed --flic build/default/tools/flic FILE...
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
BEGIN = "<!-- encode-sizes:begin -->"
END = "<!-- encode-sizes:end -->"


def corpus_dir():
    return Path(os.environ.get("FLIC_CORPUS_DIR", HERE.parent.parent / "shared" / "corpus" / "real"))


def whole_files(corpus):
    lines = (corpus / "MANIFEST.tsv").read_text().splitlines()
    columns = lines[0].split("\t")
    rows = [dict(zip(columns, line.split("\t"))) for line in lines[1:] if line]
    return [r for r in rows if r["structure_anomalies"] == "-"]


def prefix_bytes(data):
    """Bytes of top-level prefix chunks (type 0xF100) from byte 128 on."""
    total, at = 0, 128
    while at + 6 <= len(data):
        size, kind = struct.unpack_from("<IH", data, at)
        if kind == 0xF100:
            total += size
        if size < 6:
            break
        at += size
    return total


def encode(flic, source, out, profile, stamp):
    command = [flic, "encode", "-q", "--profile", profile, str(source), str(out)]
    if not stamp:
        command.insert(2, "--no-stamp")
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL)
    return out.stat().st_size


def gimp_exports(flic, jobs, work, gimp_seconds):
    """GIMP's FLI/FLC export of each file's frames: the frames as palette
    PNGs (flic convert), loaded as layers of one image (the first frame at
    the bottom, as GIMP animates them) and saved with file-fli-save, all in
    one batch session. The sizes of what it wrote (None where it wrote
    nothing)."""
    gimp = shutil.which("gimp-console") or shutil.which("gimp")
    if gimp is None:
        return [None] * len(jobs)
    batches = []
    for i, (source, out) in enumerate(jobs):
        frames = work / f"frames{i}"
        frames.mkdir()
        subprocess.run([flic, "convert", "-q", str(source), str(frames / "%05d.png")], check=True,
                       stdin=subprocess.DEVNULL)
        names = sorted(str(f) for f in frames.iterdir())
        rest = " ".join(f'"{n}"' for n in names[1:])
        batches += ["-b", f'(catch #f (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "{names[0]}" '
                    f'"{names[0]}")))) (for-each (lambda (f) (gimp-image-insert-layer image (car '
                    f'(gimp-file-load-layer RUN-NONINTERACTIVE image f)) 0 0)) (list {rest})) '
                    f'(file-fli-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-layer '
                    f'image)) "{out}" "{out.name}" 0 {len(names)})))']
    try:
        subprocess.run([gimp, "-i", "-d", "-f"] + batches + ["-b", "(gimp-quit 0)"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, cwd=work, timeout=gimp_seconds)
    except subprocess.TimeoutExpired:
        pass  # the files it finished count; the rest show as "–"
    return [out.stat().st_size if out.exists() and out.stat().st_size > 0 else None
            for _, out in jobs]


def ratio(a, b):
    return f"{a / b:.3f}" if b else "–"


def sizes(args):
    corpus = corpus_dir()
    rows = whole_files(corpus)
    results = []
    with tempfile.TemporaryDirectory(prefix="flic-encode-bench-") as tmp:
        work = Path(tmp)
        gimp_jobs = []
        for i, row in enumerate(rows):
            source = corpus / row["file"]
            data = source.read_bytes()
            ext = ".flc" if row["magic"] == "0xAF12" else ".fli"
            stamp = "PSTAMP" in row["chunk_types"]
            like = len(data) - prefix_bytes(data)
            compatible = encode(args.flic, source, work / f"c{i}{ext}", "compatible", stamp)
            smallest = encode(args.flic, source, work / f"s{i}{ext}", "smallest", stamp)
            gimp_jobs.append((source, work / f"g{i}{ext}"))
            results.append([row["file"], int(row["frames"]), len(data), like, compatible,
                            smallest])
        gimp = gimp_exports(args.flic, gimp_jobs, work, args.gimp_seconds) if not args.no_gimp else [None] * len(rows)
    for result, g in zip(results, gimp):
        result.append(g)

    lines = ["| file | frames | original | like for like | compatible | ratio | smallest | "
             "ratio | GIMP |", "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for name, frames, original, like, comp, small, g in results:
        lines.append(f"| {name} | {frames} | {original:,} | {like:,} | {comp:,} | "
                     f"{ratio(comp, like)} | {small:,} | {ratio(small, like)} | "
                     f"{f'{g:,}' if g else '–'} |")

    def total(keep):
        picked = [r for r in results if keep(r)]
        like = sum(r[3] for r in picked)
        comp = sum(r[4] for r in picked)
        small = sum(r[5] for r in picked)
        return like, comp, small

    for label, keep in [("all", lambda r: True),
                        ("without HWdopple.flc", lambda r: "HWdopple" not in r[0])]:
        like, comp, small = total(keep)
        lines.append(f"| **total, {label}** | | | {like:,} | {comp:,} | **{ratio(comp, like)}** | "
                     f"{small:,} | **{ratio(small, like)}** | |")
    over = [r[0] for r in results if r[4] > r[3]]
    gimp_smaller = [r[0] for r in results if r[6] and r[6] <= r[5]]
    lines.append("")
    lines.append(f"Compatible larger than the original (like for like): {', '.join(over) or 'none'}. "
                 f"GIMP's export no larger than ours (smallest): {', '.join(gimp_smaller) or 'none'}.")
    table = "\n".join(lines)
    print(table)
    if args.markdown_into:
        readme = Path(args.markdown_into)
        text = readme.read_text()
        block = f"{BEGIN}\n{table}\n{END}"
        if BEGIN in text:
            text = text[:text.index(BEGIN)] + block + text[text.index(END) + len(END):]
        else:
            text += "\n" + block + "\n"
        readme.write_text(text)


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def speed(args):
    with tempfile.TemporaryDirectory(prefix="flic-encode-speed-") as tmp:
        work = Path(tmp)
        print("| input | flic encode (s) | ffmpeg to GIF (s) | ratio |")
        print("|---|---:|---:|---:|")
        for source in args.files:
            ours = [args.flic, "encode", "-q", source, str(work / "out.flc")]
            theirs = ["ffmpeg", "-v", "error", "-y", "-i", source, str(work / "out.gif")]
            a, b = [], []
            for i in range(args.pairs):
                first, second = (ours, theirs) if i % 2 == 0 else (theirs, ours)
                t1, t2 = timed(first), timed(second)
                a.append(t1 if first is ours else t2)
                b.append(t2 if first is ours else t1)
            print(f"| {Path(source).name} | {statistics.median(a):.3f} | "
                  f"{statistics.median(b):.3f} | {statistics.median(a) / statistics.median(b):.2f} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="what", required=True)
    s = sub.add_parser("sizes")
    s.add_argument("--flic", required=True)
    s.add_argument("--markdown-into")
    s.add_argument("--no-gimp", action="store_true")
    s.add_argument("--gimp-seconds", type=int, default=3600,
                   help="stop GIMP's session after this long (default 3600)")
    p = sub.add_parser("speed")
    p.add_argument("--flic", required=True)
    p.add_argument("--pairs", type=int, default=5)
    p.add_argument("files", nargs="+")
    args = parser.parse_args()
    sizes(args) if args.what == "sizes" else speed(args)


if __name__ == "__main__":
    main()
