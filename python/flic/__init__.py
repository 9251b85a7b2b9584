"""Reads FLIC animations (.fli, .flc) through libflic.

    import flic
    with flic.open("intro.flc") as anim:
        print(anim.width, anim.height, anim.frames, anim.duration)
        for frame in anim:               # one pass: frames 1 .. N
            frame.indices, frame.palette # (H, W) uint8 and (256, 3) uint8
            frame.changed                # (x, y, width, height) since the last frame

    for rgb in flic.open(data).iter("rgb"):   # (H, W, 3) uint8 arrays
        ...

flic.register_pillow() makes PIL.Image.open read FLI and FLC files through
this decoder.
"""
import os
from fractions import Fraction
from typing import Iterator, Optional

import numpy

from . import _flic

__all__ = ["open", "Animation", "Frame", "Error", "StopError", "register_pillow"]


class Error(OSError):
    """A file libflic cannot read; str() is the reason, code the libflic error code."""

    def __init__(self, message, code=0):
        super().__init__(message)
        self.code = code

    def __str__(self):
        return self.args[0]


class StopError(Error):
    """Playback stopped at a frame: the file ends before or inside it, or it is damaged.

    frame is the frame's number, reason "ends_before", "ends_inside" or "damaged".
    """

    _REASONS = {1: "ends_before", 2: "ends_inside", 3: "damaged"}

    def __init__(self, message, code=0, frame=0, reason=0):
        super().__init__(message, code)
        self.frame = frame
        self.reason = self._REASONS.get(reason, "")


class Frame:
    """One frame: pixels in the mode asked for, its palette, and what changed.

    pixels: (H, W) indices, or (H, W, 3) RGB, or (H, W, 4) RGBA, uint8
    palette: (256, 3) uint8
    number: 1 .. frames
    cut_short: the file ends inside this frame (only ever frame 1)
    changed: (x, y, width, height) of the pixels whose index changed since
        the frame before (the first frame: the whole picture)
    recoloured: the same for the pixels whose colour changed
    palette_range: (first, count) of the palette entries whose colour changed
    (number, changed, recoloured and palette_range are None when the
    frames were asked for without changes)
    """

    __slots__ = ("pixels", "palette", "number", "cut_short", "changed", "recoloured",
                 "palette_range")

    def __init__(self, pixels, palette, number, cut_short, changed, recoloured, palette_range):
        self.pixels = pixels
        self.palette = palette
        self.number = number
        self.cut_short = cut_short
        self.changed = changed
        self.recoloured = recoloured
        self.palette_range = palette_range

    def __repr__(self):
        return f"<flic.Frame {self.number} {self.pixels.shape}>"

    @property
    def indices(self) -> numpy.ndarray:
        if self.pixels.ndim != 2:
            raise ValueError("this frame holds colours, not indices")
        return self.pixels

    def rgb(self) -> numpy.ndarray:
        """The frame as (H, W, 3) RGB."""
        if self.pixels.ndim == 3:
            return self.pixels[:, :, :3]
        return self.palette[self.pixels]


# Frames are made by the extension, which sets the slots above directly.
_flic._set_types(Error, StopError, Frame)


class Animation:
    """An open FLIC file. Iterating gives frames 1 .. N once, from frame 1."""

    def __init__(self, decoder, name):
        self._decoder = decoder
        self.name = name
        # The extension's own method, called without a Python frame between
        # (read_into below says what it does).
        self.read_into = decoder.read_into

    width = property(lambda self: self._decoder.width)
    height = property(lambda self: self._decoder.height)
    frames = property(lambda self: self._decoder.frame_count, doc="frames in one pass")
    kind = property(lambda self: self._decoder.kind, doc='"FLI" or "FLC"')
    has_ring_frame = property(lambda self: self._decoder.has_ring_frame)
    header_aspect = property(
        lambda self: self._decoder.header_aspect,
        doc="the header's (x, y): an x-by-y pixel rectangle looks square; (0, 0) if unset")
    stamp_size = property(lambda self: self._decoder.stamp_size, doc="(width, height) or None")

    @property
    def duration(self) -> Fraction:
        """Seconds each frame shows, exact; 0 means "as fast as possible"."""
        return Fraction(*self._decoder.duration)

    @property
    def aspect(self) -> Fraction:
        """A pixel's width over its height (the reciprocal of the header's words)."""
        return Fraction(*self._decoder.pixel_aspect)

    def __len__(self):
        return self.frames

    def __iter__(self) -> Iterator[Frame]:
        return self.iter()

    def iter(self, mode: str = "indices", count: Optional[int] = None,
             changes: bool = True) -> Iterator[Frame]:
        """count frames (default: one pass) in mode "indices", "rgb" or "rgba",
        from frame 1, looping round after the last. Raises StopError where the
        file ends early or a frame is damaged, after the frames before it.
        changes=False leaves out the change records (faster: the decoder then
        compares no frame with the one before)."""
        total = self.frames if count is None else count
        return self._decoder.frames(mode, total, changes)

    def read_into(self, out: numpy.ndarray, palette: Optional[numpy.ndarray] = None,
                  changes: bool = False) -> Optional[Frame]:
        """Decodes the next frame into out, a writable C-contiguous uint8 array of
        (H, W) indices, (H, W, 3) RGB or (H, W, 4) RGBA, and its palette into
        palette ((256, 3) uint8) when given: no array is made, the fastest way
        through a file. Each call gives the frame after the one given last
        (frame 1 after opening; after an iteration, the frame after its last),
        looping round after the last frame; StopError where the file ends
        early or a frame is damaged. Answers None, or with changes=True a
        Frame over out and palette with what changed since the frame given
        before."""
        return self._decoder.read_into(out, palette, changes)

    def stamp(self, mode: str = "indices"):
        """The postage stamp as (pixels, palette), or None."""
        return self._decoder.stamp(mode)

    def close(self):
        self._decoder = None
        self.__dict__.pop("read_into", None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


_UNSET = 2**64 - 1


def open(source, *, max_pixels: Optional[int] = None, max_bytes: Optional[int] = None) -> Animation:
    """Opens a FLIC file from a path, bytes (or any buffer) or a binary file object.

    max_pixels, max_bytes: the decoder's limits (default 64 Mi pixels, 1 GiB; 0: none).
    Raises Error (an OSError) with the reason when the file cannot be read."""
    limits = (_UNSET if max_pixels is None else max_pixels, _UNSET if max_bytes is None else max_bytes)
    if isinstance(source, (str, os.PathLike)):
        path = os.fsdecode(source)
        return Animation(_flic.Decoder(path, path, *limits), path)
    if isinstance(source, (bytes, bytearray, memoryview)):
        return Animation(_flic.Decoder(bytes(source), "", *limits), "")
    if hasattr(source, "read") and hasattr(source, "seek"):
        name = getattr(source, "name", "")
        name = name if isinstance(name, str) else ""
        return Animation(_flic.Decoder(source, name, *limits), name)
    raise TypeError("flic.open takes a path, bytes or a binary file object")


def register_pillow():
    """Makes PIL.Image.open read FLI and FLC files through this decoder, in
    place of Pillow's own reader."""
    from ._pillow import register

    register()
