#!/usr/bin/env python3
"""Turns flic_bench's JSON output into the Markdown table of README.md.

    flic_bench --benchmark_format=json --benchmark_out=results.json ...
    python3 bench/report.py results.json [more.json ...]

With --benchmark_repetitions the medians are used. Every ratio is "how many
times faster the module is": above 1 the module wins.

  loop fps        frames per second over open + every frame + the round to
                  frame 1 (module) or over every packet (FFmpeg)
  steady ns       time per frame of frames 2..N only (no open, no frame 1)
  x FFmpeg        FFmpeg steady ns / module steady ns (loop fps ratio too)
  x memcpy        memcpy of one image / module steady ns per frame; the same
                  for memset
"""
import json
import re
import sys
from collections import defaultdict

KEYS = ("fps", "bytes_per_second", "steady_ns", "real_time", "cpu_time")


def load(paths):
    runs = defaultdict(list)
    medians = {}
    errors = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            name = b["run_name"]
            if b.get("error_occurred"):
                errors[name] = b.get("error_message", "error")
            elif b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = b
            else:
                runs[name].append(b)
    results = {}
    for name, entries in runs.items():
        if name in medians:
            results[name] = medians[name]
        else:
            merged = dict(entries[0])
            for key in KEYS:
                if key in merged:
                    merged[key] = sum(e[key] for e in entries) / len(entries)
            results[name] = merged
    return results, errors


def size_of(name):
    m = re.search(r"/(\d+)x(\d+)$", name)
    return m.group(0)[1:] if m else None


def si(value):
    if value is None:
        return "–"
    for scale, suffix in ((1e6, " M"), (1e3, " k")):
        if value >= scale:
            return f"{value / scale:.3g}{suffix}"
    return f"{value:.3g}"


def times(a, b):
    """a / b as a ratio cell."""
    if a is None or b is None or b == 0:
        return "–"
    return f"{a / b:.2f}"


def main(paths):
    results, errors = load(paths)
    names = [n[len("module/"):] for n in list(results) + list(errors) if n.startswith("module/")]
    print("| input | frames per loop | module loop fps | FFmpeg loop fps | x FFmpeg (loop) "
          "| module steady ns | FFmpeg steady ns | **x FFmpeg (steady)** | x memcpy | x memset "
          "| image GB/s | allocs per frame | held bytes = image + rest |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name in dict.fromkeys(names):
        if "module/" + name in errors:
            print(f"| {name} | error: {errors['module/' + name]} |" + " |" * 11)
            continue
        mod = results["module/" + name]
        peer = results.get("ffmpeg/" + name, {})
        size = size_of(name)
        copy = results.get(f"limit_memcpy/{size}", {})
        fill = results.get(f"limit_memset/{size}", {})
        copy_ns = 1e9 / copy["fps"] if "fps" in copy else None
        fill_ns = 1e9 / fill["fps"] if "fps" in fill else None
        m_ns = mod.get("steady_ns")
        p_ns = peer.get("steady_ns")
        held = int(mod.get("held_bytes", 0))
        image = int(mod.get("image_bytes", 0))
        print(f"| {name} | {int(mod['frames'])} | {si(mod['fps'])} | {si(peer.get('fps'))} | "
              f"{times(mod['fps'], peer.get('fps'))} | {si(m_ns)} | {si(p_ns)} | "
              f"**{times(p_ns, m_ns)}** | {times(copy_ns, m_ns)} | {times(fill_ns, m_ns)} | "
              f"{mod['bytes_per_second'] / 1e9:.2f} | {mod.get('allocs_per_frame', 0):g} | "
              f"{held} = {image} + {held - image} |")
    print()
    print("| limit | ns per image | image GB/s |")
    print("|---|---:|---:|")
    for name, entry in results.items():
        if name.startswith("limit_"):
            print(f"| {name} | {si(1e9 / entry['fps'])} | {entry['bytes_per_second'] / 1e9:.1f} |")
    for name, message in errors.items():
        if not name.startswith("module/"):
            print(f"\n{name}: error: {message}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
