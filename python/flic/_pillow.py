"""A Pillow image plugin over libflic: mode "P" frames, each with its own
palette, seek/tell over the frames, info["duration"] in milliseconds."""
import io

from PIL import Image, ImageFile, ImagePalette

from . import Error, open as open_flic

FORMAT = "FLI"  # the name Pillow's own reader uses, which this one replaces


def _accept(prefix):
    return len(prefix) >= 6 and prefix[4:6] in (b"\x11\xaf", b"\x12\xaf")


class FlicImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "FLIC animation (libflic)"
    _close_exclusive_fp_after_loading = False

    def _open(self):
        prefix = self.fp.read(6)
        if not _accept(prefix):
            raise SyntaxError("not a FLIC file")
        self.fp.seek(0)
        try:
            self._animation = open_flic(self.fp.read())
        except Error as error:
            raise SyntaxError(str(error)) from error
        self._size = (self._animation.width, self._animation.height)
        self.mode = "P"
        self.n_frames = self._animation.frames
        self.is_animated = self.n_frames > 1
        self.info["duration"] = float(self._animation.duration * 1000)
        aspect = self._animation.aspect
        if aspect != 1:
            self.info["aspect"] = (aspect.numerator, aspect.denominator)
        self._frames = None
        self._frame = -1
        self.seek(0)

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        if self._frames is None or frame < self._frame:
            self._frames = self._animation.iter("indices")
            self._frame = -1
        while self._frame < frame:
            shown = next(self._frames)  # raises flic.StopError (an OSError) at a stop
            self._frame += 1
        self._show(shown)

    def _show(self, shown):
        self.palette = ImagePalette.raw("RGB", shown.palette.tobytes())
        self.fp = io.BytesIO(shown.indices.tobytes())
        # Two raw arguments, not three: with three Pillow would map the
        # file named at open in place of these bytes.
        self.tile = [("raw", (0, 0) + self.size, 0, ("P", 0))]
        self.im = None  # the next load() reads this frame
        self._prev_im = None

    def tell(self):
        return self._frame


def register():
    Image.init()  # Pillow's own plugins first, so that none replaces this one later
    Image.register_open(FORMAT, FlicImageFile, _accept)
    Image.register_extensions(FORMAT, [".fli", ".flc"])
    Image.ID.remove(FORMAT)
    Image.ID.insert(0, FORMAT)
