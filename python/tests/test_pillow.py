"""flic.register_pillow(): PIL.Image.open reads FLI and FLC through libflic,
where Pillow's own reader (run beside it here) misses a.fli's palette
change and refuses 2422.flc."""
import numpy
import pytest
from PIL import FliImagePlugin, Image

import flic
from conftest import Native, corpus_path, sample_path


def pillow_frames(image):
    """Every frame Pillow gives as RGB, and the error that ended it early (or None)."""
    frames = []
    try:
        for index in range(image.n_frames):
            image.seek(index)
            frames.append(numpy.asarray(image.convert("RGB")))
    except (OSError, EOFError, SyntaxError, ValueError) as error:
        return frames, error
    return frames, None


def differing(frames, native):
    return sum(not numpy.array_equal(a, b) for a, b in zip(frames, native.frames))


@pytest.fixture(scope="module")
def registered():
    flic.register_pillow()


def test_pillow_own_reader_misses_palette_changes_ours_does_not(registered):
    path = corpus_path("pillow/a.fli")
    native = Native(path, 320, 200)
    theirs, error = pillow_frames(FliImagePlugin.FliImageFile(str(path)))
    assert error is None and len(theirs) == 384
    # The file changes its palette at frame 275 and back at 276: Pillow
    # keeps the palette it read at open.
    missed = differing(theirs, native)
    assert missed >= 1
    assert not numpy.array_equal(theirs[274], native.frames[274])

    with Image.open(path) as image:
        assert image.format == "FLI" and isinstance(image, flic._pillow.FlicImageFile)
        assert image.mode == "P" and image.size == (320, 200)
        assert image.n_frames == 384 and image.is_animated
        assert image.info["duration"] == pytest.approx(1000 / 14)
        ours, error = pillow_frames(image)
    assert error is None
    assert len(ours) == 384 and differing(ours, native) == 0
    print(f"a.fli: Pillow's own reader gives {missed} of 384 frames in wrong colours; ours 0")


def test_pillow_own_reader_refuses_2422_ours_reads_it_whole(registered):
    path = corpus_path("pillow/2422.flc")
    theirs, error = pillow_frames(FliImagePlugin.FliImageFile(str(path)))
    assert isinstance(error, OSError) and "unrecognized data stream" in str(error)
    assert len(theirs) < 27
    with Image.open(path) as image:
        native = Native(path, *image.size)
        ours, error = pillow_frames(image)
    assert error is None
    assert len(ours) == len(native.frames) == 27
    assert differing(ours, native) == 0


def test_seek_back_and_tell(registered):
    path = sample_path("anim.flc")
    with Image.open(path) as image:
        image.seek(2)
        third = numpy.asarray(image.convert("RGB"))
        image.seek(0)
        assert image.tell() == 0
        image.seek(2)
        assert image.tell() == 2
        assert numpy.array_equal(numpy.asarray(image.convert("RGB")), third)
        with pytest.raises(EOFError):
            image.seek(image.n_frames)


def test_a_damaged_frame_raises_the_policys_words(registered):
    with Image.open(sample_path("damaged.flc")) as image:
        image.seek(1)
        with pytest.raises(flic.StopError, match="frame 3 is damaged"):
            image.seek(2)


def test_other_formats_still_open(registered, tmp_path):
    Image.new("RGB", (4, 4), "red").save(tmp_path / "red.png")
    with Image.open(tmp_path / "red.png") as image:
        assert image.format == "PNG"
