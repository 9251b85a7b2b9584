#!/usr/bin/env python3
"""Writes the built player folder: flic.js (an ES module that fetches
flic.wasm beside it) and index.html, which carries the decoder, the
WebAssembly bytes and the player inline, so that it also plays when opened
from file:// (where browsers load neither modules nor fetched files). The
GIF worker's script is carried as a string too: the page starts it from a
blob, which file:// allows.

    assemble.py SRC_DIR FLIC_WASM OUT_DIR
"""
import base64
import json
import pathlib
import shutil
import sys


def main() -> None:
    source, wasm, out = (pathlib.Path(arg) for arg in sys.argv[1:4])
    out.mkdir(parents=True, exist_ok=True)
    core = (source / "flic-core.js").read_text()
    wasm_bytes = wasm.read_bytes()
    if wasm.resolve() != (out / "flic.wasm").resolve():
        shutil.copyfile(wasm, out / "flic.wasm")

    (out / "flic.js").write_text(core + "\n" + (source / "flic-module.js").read_text())

    gif_encoder = (source / "gif-encoder.js").read_text()
    worker = "\n".join([core, gif_encoder, (source / "gif-worker.js").read_text()])
    inline = "\n".join([
        core,
        "const FLIC_WASM_BASE64 = '%s';" % base64.b64encode(wasm_bytes).decode(),
        "const flicWasmBytes = () => Uint8Array.from(atob(FLIC_WASM_BASE64), (c) => c.charCodeAt(0));",
        "const loadFlic = makeFlicLoader(flicWasmBytes);",
        "const FLIC_GIF_WORKER_SOURCE = %s;" % json.dumps(worker),
        (source / "player.js").read_text(),
    ])
    if "</script" in inline:
        sys.exit("assemble.py: a script holds '</script'")
    page = (source / "index.html").read_text()
    marker = "<!--FLIC-SCRIPTS-->"
    if page.count(marker) != 1:
        sys.exit("assemble.py: index.html needs exactly one " + marker)
    # One block scope keeps the page's names out of the global object.
    script = "<script>\n{\n" + inline + "\n}\n</script>"
    (out / "index.html").write_text(page.replace(marker, script))


if __name__ == "__main__":
    main()
