"""What the tests compare with: flic (FLIC_EXE), the generated samples
(FLIC_SAMPLES_DIR) and the real-file corpus (FLIC_CORPUS_DIR)."""
import csv
import os
import subprocess
from pathlib import Path

import numpy
import pytest

FLIC_EXE = os.environ.get("FLIC_EXE", "")
SAMPLES = Path(os.environ.get("FLIC_SAMPLES_DIR", "/nonexistent"))
CORPUS = Path(os.environ.get("FLIC_CORPUS_DIR", "/nonexistent"))


def corpus_files():
    manifest = CORPUS / "MANIFEST.tsv"
    if not manifest.is_file():
        return []
    with manifest.open(newline="") as rows:
        return [row["file"] for row in csv.DictReader(rows, delimiter="\t")]


def corpus_path(name):
    path = CORPUS / name
    if not path.is_file():
        pytest.skip(f"corpus file {name} absent")
    return path


def sample_path(name):
    path = SAMPLES / name
    if not path.is_file():
        pytest.skip(f"sample {name} absent (FLIC_SAMPLES_DIR)")
    return path


class Native:
    """What `flic convert -q [--frames K] FILE -` writes: RGB frames, status, words."""

    def __init__(self, path, width, height, frames=None, more=()):
        if not FLIC_EXE:
            pytest.skip("FLIC_EXE not set")
        command = [FLIC_EXE, "convert", "-q"]
        if frames is not None:
            command += ["--frames", str(frames)]
        run = subprocess.run(command + list(more) + [str(path), "-"], capture_output=True)
        self.status = run.returncode
        self.err = run.stderr.decode()
        size = width * height * 3
        count = len(run.stdout) // size if size else 0
        self.frames = [
            numpy.frombuffer(run.stdout, numpy.uint8, size, i * size).reshape(height, width, 3)
            for i in range(count)
        ]


def flic_info(path):
    if not FLIC_EXE:
        pytest.skip("FLIC_EXE not set")
    import json

    run = subprocess.run([FLIC_EXE, "info", "--json", str(path)], capture_output=True)
    return json.loads(run.stdout) if run.returncode == 0 else None
