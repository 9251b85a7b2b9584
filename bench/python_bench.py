#!/usr/bin/python3
"""Frames per second of the Python package (flic.open(bytes), one pass of
(H, W) uint8 indices with their palette: new arrays per frame with change
records and without, and read_into one preallocated pair) next to Pillow's
own FLI reader (seek to every frame and load it) on the same files, in one
run, in alternating rounds. Files Pillow cannot read whole are listed as
such.

    PYTHONPATH=<where flic is installed> bench/python_bench.py [--rounds R] FILE...
    (default files: the largest FLI/FLC files of FLIC_CORPUS_DIR)
"""
import argparse
import os
import statistics
import sys
import time
from pathlib import Path

import numpy
from PIL import FliImagePlugin

import flic


def ours(data, changes=True):
    count = 0
    for frame in flic.open(data).iter("indices", changes=changes):
        frame.indices, frame.palette
        count += 1
    return count


def ours_plain(data):
    return ours(data, changes=False)


# An older package, measured for comparison, has no read_into.
HAS_READ_INTO = hasattr(flic.Animation, "read_into")


def ours_into(data):
    animation = flic.open(data)
    out = numpy.empty((animation.height, animation.width), numpy.uint8)
    palette = numpy.empty((256, 3), numpy.uint8)
    for _ in range(animation.frames):
        animation.read_into(out, palette)
    return animation.frames


def pillows(path):
    image = FliImagePlugin.FliImageFile(str(path))
    count = 0
    for index in range(image.n_frames):
        image.seek(index)
        image.load()
        count += 1
    return count


def median_or_dash(rates):
    return f"{statistics.median(rates):.0f}" if rates else "-"


def fps(run, argument):
    start = time.perf_counter()
    frames = run(argument)
    return frames, frames / (time.perf_counter() - start)


def default_files(count=6):
    corpus = Path(os.environ.get("FLIC_CORPUS_DIR", Path(__file__).resolve().parents[2] / "shared/corpus/real"))
    files = [p for p in corpus.rglob("*") if p.suffix.lower() in (".fli", ".flc") and p.is_file()]
    readable = []
    for path in sorted(files, key=lambda p: p.stat().st_size, reverse=True):
        try:
            animation = flic.open(path)
            if animation.frames >= 2 and ours(path.read_bytes()) == animation.frames:
                readable.append(path)
        except flic.Error:
            continue
        if len(readable) == count:
            break
    return readable


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("files", nargs="*", type=Path)
    options = parser.parse_args()
    files = options.files or default_files()
    print(f"{'file':22} {'frames':>6} {'flic fps':>9} {'no records':>10} {'read_into':>10}"
          f" {'Pillow fps':>10} {'ratio':>6} {'ratio':>6} {'ratio':>6}")
    ratios, plain_ratios, into_ratios = [], [], []
    for path in files:
        data = path.read_bytes()
        mine, plain, into, theirs, failure, frames = [], [], [], [], None, 0
        for round_ in range(options.rounds):
            for turn in range(4):  # the four in turn, starting one later each round
                which = (round_ + turn) % 4
                if which == 0:
                    frames, rate = fps(ours, data)
                    mine.append(rate)
                elif which == 1:
                    plain.append(fps(ours_plain, data)[1])
                elif which == 2:
                    if HAS_READ_INTO:
                        into.append(fps(ours_into, data)[1])
                elif failure is None:
                    try:
                        theirs.append(fps(pillows, path)[1])
                    except Exception as error:  # Pillow refuses the file
                        failure = f"{type(error).__name__}: {error}"
        line = (f"{path.name:22} {frames:>6} {statistics.median(mine):>9.0f}"
                f" {statistics.median(plain):>10.0f} {median_or_dash(into):>10}")
        if failure is None:
            ratio = statistics.median(mine) / statistics.median(theirs)
            plain_ratio = statistics.median(plain) / statistics.median(theirs)
            ratios.append(ratio)
            plain_ratios.append(plain_ratio)
            line += f" {statistics.median(theirs):>10.0f} {ratio:>6.2f} {plain_ratio:>6.2f}"
            if into:
                into_ratio = statistics.median(into) / statistics.median(theirs)
                into_ratios.append(into_ratio)
                line += f" {into_ratio:>6.2f}"
        else:
            line += f"  Pillow fails: {failure}"
        print(line)
    if ratios:
        print(f"median over {len(ratios)} files: flic/Pillow {statistics.median(ratios):.2f},"
              f" without records {statistics.median(plain_ratios):.2f}"
              + (f", read_into {statistics.median(into_ratios):.2f}" if into_ratios else ""))


if __name__ == "__main__":
    sys.exit(main())
