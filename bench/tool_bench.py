#!/usr/bin/env python3
"""flic's conversions next to FFmpeg's doing the same job, whole processes.

For every input and job, flic and FFmpeg run in alternating pairs (the
order flips from pair to pair); each run's wall time and peak memory
(/usr/bin/time's %M) are taken and the table shows medians of the ratios
flic / FFmpeg over the pairs. See README.md ("Tool benchmark").
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
CORPUS_FILES = ["onyx_anim-ffmpeg-samples/HWdopple.flc", "onyx_anim-ffmpeg-samples/fli-engines.fli"]
GENERATED = ["mixed-640x480.flc", "byterun-copy-1280x1024.flc"]
SLOPE_CHANGES = [0, 64, 1024, 16384, 76800]
JOBS = ["rgb", "gif", "png"]


def run(command, drain_stdout):
    """Runs command; answers (seconds, peak kB, bytes on stdout)."""
    with tempfile.NamedTemporaryFile(mode="r") as memory:
        full = ["/usr/bin/time", "-f", "%M", "-o", memory.name] + command
        start = time.perf_counter()
        process = subprocess.Popen(full, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE if drain_stdout else subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        piped = 0
        if drain_stdout:  # into one reused buffer: the reader should cost little
            fd = process.stdout.fileno()
            buffer = bytearray(1 << 20)
            while True:
                got = os.readv(fd, [buffer])
                if got == 0:
                    break
                piped += got
        _, err = process.communicate()
        seconds = time.perf_counter() - start
        if process.returncode != 0:
            sys.exit(f"failed ({process.returncode}): {' '.join(command)}\n{err.decode(errors='replace')}")
        lines = [line for line in Path(memory.name).read_text().split() if line.strip()]
        return seconds, int(lines[-1]), piped


def output_bytes(path):
    path = Path(path)
    if path.is_dir():
        return sum(f.stat().st_size for f in path.iterdir())
    return path.stat().st_size if path.exists() else 0


def commands(tool, job, source, work):
    """The command of tool ('flic' or 'ffmpeg') for job, and where its output goes."""
    out = Path(work) / f"{tool}-{job}"
    if out.is_dir():
        shutil.rmtree(out)
    elif out.exists():
        out.unlink()
    if tool == "flic":
        if job == "rgb":
            return [ARGS.flic, "convert", "-q", str(source), "-"], None
        if job == "gif":
            return [ARGS.flic, "convert", "-q", str(source), f"{out}.gif"], f"{out}.gif"
        out.mkdir()
        return [ARGS.flic, "convert", "-q", str(source), f"{out}/%04d.png"], out
    base = [ARGS.ffmpeg, "-nostdin", "-v", "error", "-y", "-i", str(source)]
    if job == "rgb":
        return base + ["-f", "rawvideo", "-pix_fmt", "rgb24", "-"], None
    if job == "gif":
        return base + [f"{out}.gif"], f"{out}.gif"
    out.mkdir()
    return base + [f"{out}/%04d.png"], out


def measure(job, source, work):
    """Alternating pairs; answers per-pair (flic, ffmpeg) results."""
    pairs = []
    for pair in range(ARGS.pairs):
        results = {}
        order = ["flic", "ffmpeg"] if pair % 2 == 0 else ["ffmpeg", "flic"]
        for tool in order:
            command, out = commands(tool, job, source, work)
            seconds, peak, piped = run(command, job == "rgb")
            results[tool] = (seconds, peak, piped if out is None else output_bytes(out))
        pairs.append(results)
    return pairs


def median_ratio(pairs, index):
    return statistics.median(p["flic"][index] / p["ffmpeg"][index] for p in pairs)


def main_table(work):
    inputs = [Path(ARGS.corpus) / name for name in CORPUS_FILES]
    inputs += [Path(work) / "inputs" / name for name in GENERATED]
    names = [p.name for p in inputs]
    rows = {}
    for job in JOBS:
        for source in inputs:
            pairs = measure(job, source, work)
            rows[(job, source.name)] = pairs
            flic_s = statistics.median(p["flic"][0] for p in pairs)
            ffmpeg_s = statistics.median(p["ffmpeg"][0] for p in pairs)
            print(f"  {job:4} {source.name:28} flic {flic_s * 1000:8.1f} ms  ffmpeg {ffmpeg_s * 1000:8.1f} ms"
                  f"  time {median_ratio(pairs, 0):.2f}  bytes {median_ratio(pairs, 2):.3f}"
                  f"  peak {pairs[0]['flic'][1]} / {pairs[0]['ffmpeg'][1]} kB", file=sys.stderr)

    print("| job | " + " | ".join(names) + " |")
    print("|---|" + "---:|" * len(names))
    for job in JOBS:
        print(f"| {job}: time flic / FFmpeg | " +
              " | ".join(f"{median_ratio(rows[(job, n)], 0):.2f}" for n in names) + " |")
        if job != "rgb":
            print(f"| {job}: bytes flic / FFmpeg | " +
                  " | ".join(f"{median_ratio(rows[(job, n)], 2):.3f}" for n in names) + " |")
        print(f"| {job}: peak memory flic / FFmpeg | " +
              " | ".join(f"{median_ratio(rows[(job, n)], 1):.2f}" for n in names) + " |")
    print()
    print("| job | input | flic ms | FFmpeg ms | flic bytes | FFmpeg bytes | flic peak kB | FFmpeg peak kB |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for job in JOBS:
        for n in names:
            pairs = rows[(job, n)]
            cell = lambda tool, i: statistics.median(p[tool][i] for p in pairs)
            print(f"| {job} | {n} | {cell('flic', 0) * 1000:.1f} | {cell('ffmpeg', 0) * 1000:.1f} | "
                  f"{cell('flic', 2):.0f} | {cell('ffmpeg', 2):.0f} | {cell('flic', 1):.0f} | {cell('ffmpeg', 1):.0f} |")


def slope_table(work):
    """Raw RGB of files whose frames change K bytes, written to /dev/null
    (where a write costs a system call and nothing per byte): flic's time
    per frame beyond opening the file ('flic info' on it)."""
    frames = 200
    print()
    print("| bytes changed per frame | flic CPU ms | 'flic info' CPU ms | flic's own CPU µs per frame "
          "| flic wall ms | 'flic info' wall ms | flic's own wall µs per frame |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for changed in SLOPE_CHANGES:
        source = str(Path(work) / "inputs" / f"slope-{changed}.flc")
        convert_wall, open_wall, convert_cpu, open_cpu = [], [], [], []
        for pair in range(ARGS.slope_pairs):
            order = [0, 1] if pair % 2 == 0 else [1, 0]
            for which in order:
                if which == 0:
                    convert_wall.append(run_to_null([ARGS.flic, "convert", "-q", source, "-"], convert_cpu))
                else:
                    open_wall.append(run_to_null([ARGS.flic, "info", source], open_cpu))
        med = statistics.median
        own = lambda a, b: med(x - y for x, y in zip(a, b)) / frames * 1e6
        print(f"| {changed} | {med(convert_cpu) * 1e3:.2f} | {med(open_cpu) * 1e3:.2f} | "
              f"{own(convert_cpu, open_cpu):.1f} | {med(convert_wall) * 1e3:.2f} | "
              f"{med(open_wall) * 1e3:.2f} | {own(convert_wall, open_wall):.1f} |")


def run_to_null(command, cpu):
    """Runs command with its output to /dev/null; answers its wall time and
    appends its processor time (user + system) to cpu."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        subprocess.run(command, stdin=subprocess.DEVNULL, stdout=null, check=True)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return seconds


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/bench", help="build tree holding tools/flic and bench/flic_tool_inputs")
    parser.add_argument("--flic", help="flic to measure (default: BUILD/tools/flic)")
    parser.add_argument("--ffmpeg", default="ffmpeg")
    parser.add_argument("--corpus", default=str(HERE.parent.parent / "shared" / "corpus" / "real"))
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--slope-pairs", type=int, default=9, help="pairs per slope-test file")
    parser.add_argument("--work", help="scratch directory (default: a temporary one)")
    parser.add_argument("--jobs", default=",".join(JOBS), help="jobs of the table, of " + ",".join(JOBS))
    parser.add_argument("--skip-table", action="store_true", help="only the slope test")
    parser.add_argument("--skip-slope", action="store_true", help="only the table")
    ARGS = parser.parse_args()
    JOBS[:] = [job for job in ARGS.jobs.split(",") if job in JOBS]
    ARGS.flic = ARGS.flic or str(Path(ARGS.build) / "tools" / "flic")
    work = ARGS.work or tempfile.mkdtemp(prefix="flic-tool-bench-")
    try:
        subprocess.run([str(Path(ARGS.build) / "bench" / "flic_tool_inputs"), str(Path(work) / "inputs")],
                       check=True, stdout=subprocess.DEVNULL)
        if not ARGS.skip_table:
            main_table(work)
        if not ARGS.skip_slope:
            slope_table(work)
    finally:
        if not ARGS.work:
            shutil.rmtree(work)


if __name__ == "__main__":
    main()
