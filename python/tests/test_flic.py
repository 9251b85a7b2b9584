"""flic.open on every corpus file and the generated samples gives what
`flic convert FILE -` writes; the sources, the stamp, the change records
and the errors."""
import io
from fractions import Fraction

import numpy
import pytest

import flic
from conftest import Native, corpus_files, corpus_path, flic_info, sample_path

DEFAULT_MAX_PIXELS = 8192 * 8192


def frames_until_stop(animation, mode):
    """The frames of one pass, and the StopError that ended it early (or None)."""
    got = []
    try:
        for frame in animation.iter(mode):
            got.append(frame)
    except flic.StopError as stop:
        return got, stop
    return got, None


@pytest.mark.parametrize("name", corpus_files())
def test_corpus_file_equals_flic_convert(name):
    path = corpus_path(name)
    facts = flic_info(path)
    if facts is None:
        with pytest.raises(flic.Error):
            flic.open(path)
        return
    if facts["width"] * facts["height"] > DEFAULT_MAX_PIXELS:
        with pytest.raises(flic.Error, match="limits"):
            flic.open(path)
        return
    if facts["width"] == 0 or facts["height"] == 0 or facts["frames"] == 0:
        with pytest.raises(flic.Error):
            flic.open(path)
        return
    animation = flic.open(path)
    assert (animation.width, animation.height, animation.frames) == (
        facts["width"], facts["height"], facts["frames"])
    assert animation.duration == Fraction(*facts["frame_duration"])
    native = Native(path, animation.width, animation.height)
    indexed, stop = frames_until_stop(animation, "indices")
    assert len(indexed) == len(native.frames), native.err
    for ours, theirs in zip(indexed, native.frames):
        assert numpy.array_equal(ours.palette[ours.indices], theirs)
    if native.status == 3 and stop is None:
        # A frame 1 cut short is given, marked; flic warns of it.
        assert indexed[-1].cut_short and "ends inside frame 1" in native.err
    elif native.status == 3:
        assert stop.args[0].split(": ", 1)[-1] in native.err
    else:
        assert native.status == 0 and stop is None, native.err


def test_every_source_gives_the_same_frames(tmp_path):
    path = sample_path("anim.flc")
    data = path.read_bytes()
    sources = [str(path), path, data, bytearray(data), memoryview(data), io.BytesIO(data)]
    expected = [f.pixels for f in flic.open(path).iter("rgb")]
    native = Native(path, *flic.open(path).iter("rgb").__next__().pixels.shape[1::-1])
    assert all(numpy.array_equal(a, b) for a, b in zip(expected, native.frames))
    with path.open("rb") as opened:
        sources.append(opened)
        for source in sources:
            got = [f.pixels for f in flic.open(source).iter("rgb")]
            assert len(got) == len(expected)
            assert all(numpy.array_equal(a, b) for a, b in zip(got, expected)), type(source)


def test_frames_loop_and_come_in_every_mode():
    animation = flic.open(sample_path("looped.flc"))
    count = 2 * animation.frames + 1
    native = Native(sample_path("looped.flc"), animation.width, animation.height, count)
    indexed = list(animation.iter("indices", count))
    rgb = list(animation.iter("rgb", count))
    rgba = list(animation.iter("rgba", count))
    assert [f.number for f in indexed] == [i % animation.frames + 1 for i in range(count)]
    for i, theirs in enumerate(native.frames):
        assert numpy.array_equal(indexed[i].rgb(), theirs)
        assert numpy.array_equal(rgb[i].pixels, theirs)
        assert numpy.array_equal(rgba[i].pixels[:, :, :3], theirs)
        assert (rgba[i].pixels[:, :, 3] == 255).all()


def bounds(mask):
    ys, xs = numpy.nonzero(mask)
    if len(xs) == 0:
        return (0, 0, 0, 0)
    return (int(xs.min()), int(ys.min()), int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1))


@pytest.mark.parametrize("name", ["pillow/a.fli", "pillow/2422.flc", "animator-pro/ANN2.FLI"])
def test_changes_cover_exactly_what_changed(name):
    animation = flic.open(corpus_path(name))
    frames = list(animation.iter("indices", 2 * animation.frames + 1))
    first = frames[0]
    assert first.changed == first.recoloured == (0, 0, animation.width, animation.height)
    assert first.palette_range == (0, 256)
    for before, after in zip(frames, frames[1:]):
        assert after.changed == bounds(before.indices != after.indices)
        assert after.recoloured == bounds((before.rgb() != after.rgb()).any(axis=2))
        entries = numpy.nonzero((before.palette != after.palette).any(axis=1))[0]
        expected = (int(entries[0]), int(entries[-1] - entries[0] + 1)) if len(entries) else (0, 0)
        assert after.palette_range == expected


def test_facts_of_the_header():
    animation = flic.open(sample_path("anim.fli"))
    facts = flic_info(sample_path("anim.fli"))
    assert animation.kind == "FLI"
    assert animation.duration == Fraction(*facts["frame_duration"])
    assert isinstance(animation.duration, Fraction)
    assert animation.header_aspect == tuple(facts["aspect"])
    assert len(animation) == animation.frames == facts["frames"]
    looped = flic.open(sample_path("looped.flc"))
    assert looped.has_ring_frame and not flic.open(sample_path("unlooped.flc")).has_ring_frame


def test_the_stamp_is_flics():
    path = sample_path("stamp.flc")
    animation = flic.open(path)
    width, height = animation.stamp_size
    pixels, palette = animation.stamp("rgb")
    native = Native(path, width, height, 1, ["--stamp"])
    assert pixels.shape == (height, width, 3)
    assert numpy.array_equal(pixels, native.frames[0])
    indices, palette = animation.stamp()
    assert numpy.array_equal(palette[indices], pixels)
    assert flic.open(sample_path("anim.flc")).stamp() is None


@pytest.mark.parametrize(
    "name, words, frame, reason, given",
    [
        ("damaged.flc", "frame 3 is damaged", 3, "damaged", 2),
        ("damaged-first.flc", "frame 1 is damaged", 1, "damaged", 0),
        ("cut-frames.flc", "the file ends inside frame 2", 2, "ends_inside", 1),
    ],
)
def test_a_stop_raises_the_policys_words(name, words, frame, reason, given):
    path = sample_path(name)
    frames, stop = frames_until_stop(flic.open(path), "indices")
    assert len(frames) == given
    assert stop is not None
    assert str(stop) == f"{path}: {words}"
    assert (stop.frame, stop.reason) == (frame, reason)
    assert isinstance(stop, OSError)
    native = Native(path, 1, 1)
    assert native.status == 3 and words in native.err


@pytest.mark.parametrize(
    "name, words",
    [("not-flic.txt", "not a FLIC file"), ("empty-image.flc", "the image is empty"),
     ("cut-header.flc", "the file header is incomplete")],
)
def test_a_file_that_cannot_open_raises(name, words):
    with pytest.raises(flic.Error, match=words):
        flic.open(sample_path(name))


def test_a_failing_file_object_raises_its_error():
    data = sample_path("anim.flc").read_bytes()

    class Failing(io.BytesIO):
        def read(self, count=-1):
            if self.tell() >= 200:
                raise OSError("disk on fire")
            return super().read(count)

    with pytest.raises(flic.Error, match="read error: disk on fire"):
        animation = flic.open(Failing(data))
        list(animation.iter("indices", 3 * animation.frames))


def test_limits_and_bad_calls():
    with pytest.raises(flic.Error, match="limits"):
        flic.open(sample_path("anim.flc"), max_pixels=10)
    with pytest.raises(ValueError):
        next(flic.open(sample_path("anim.flc")).iter("cmyk"))
    with pytest.raises(TypeError):
        flic.open(42)


def test_frames_without_changes_are_the_same():
    animation = flic.open(sample_path("anim.flc"))
    with_changes = list(animation.iter("indices", 2 * animation.frames))
    without = list(animation.iter("indices", 2 * animation.frames, changes=False))
    assert all(f.changed is None and f.number is None for f in without)
    for a, b in zip(with_changes, without):
        assert numpy.array_equal(a.indices, b.indices)
        assert numpy.array_equal(a.palette, b.palette)


@pytest.mark.parametrize("mode, depth", [("indices", None), ("rgb", 3), ("rgba", 4)])
def test_read_into_fills_the_callers_arrays_with_the_iterations_frames(mode, depth):
    animation = flic.open(sample_path("looped.flc"))
    count = 2 * animation.frames + 1
    expected = list(animation.iter(mode, count))
    shape = (animation.height, animation.width) + ((depth,) if depth else ())
    reopened = flic.open(sample_path("looped.flc"))
    out = numpy.zeros(shape, numpy.uint8)
    palette = numpy.zeros((256, 3), numpy.uint8)
    for i, want in enumerate(expected):
        record = reopened.read_into(out, palette, changes=i % 2 == 1)
        assert numpy.array_equal(out, want.pixels), f"frame given {i + 1}"
        assert numpy.array_equal(palette, want.palette)
        if i % 2 == 0:
            assert record is None
            continue
        assert record.pixels is out and record.palette is palette
        assert record.number == want.number
        # Indices given without a record leave nothing to compare with; the
        # colours keep their frame all the same.
        whole = (0, 0, animation.width, animation.height)
        assert record.changed == (whole if depth is None else want.changed)
        assert record.recoloured == (whole if depth is None else want.recoloured)
    # An iteration starts again at frame 1, and read_into goes on after it.
    assert next(reopened.iter(mode)).number == 1
    reopened.read_into(out)
    assert numpy.array_equal(out, expected[1].pixels)


@pytest.mark.parametrize(
    "make",
    [
        lambda h, w: numpy.zeros((h, w), numpy.uint16),          # not bytes
        lambda h, w: numpy.zeros((h, w + 1), numpy.uint8),       # another size
        lambda h, w: numpy.zeros((h, w, 2), numpy.uint8),        # no such format
        lambda h, w: numpy.zeros((w, h), numpy.uint8).T,         # not C-contiguous
        lambda h, w: numpy.zeros((h, w), numpy.uint8)[:, ::-1],  # reversed rows
    ],
)
def test_read_into_refuses_arrays_it_cannot_fill(make):
    animation = flic.open(sample_path("anim.flc"))
    with pytest.raises(ValueError):
        animation.read_into(make(animation.height, animation.width))
    frozen = numpy.zeros((animation.height, animation.width), numpy.uint8)
    frozen.flags.writeable = False
    with pytest.raises(ValueError):
        animation.read_into(frozen)
    with pytest.raises(ValueError):
        animation.read_into(numpy.zeros((animation.height, animation.width), numpy.uint8),
                            numpy.zeros(767, numpy.uint8))
    # Nothing was decoded by the refused calls: frame 1 is still due.
    out = numpy.zeros((animation.height, animation.width), numpy.uint8)
    assert animation.read_into(out, changes=True).number == 1
