// flic._flic: libflic's decoder for Python. A Decoder reads from bytes
// (kept, not copied), a path, or a file object (through its read and seek,
// with the interpreter held); frames come back as numpy arrays, or go into
// the caller's (read_into). Decoding from bytes or a path lets other Python
// threads run meanwhile. Frames of an iteration are flic.Frame objects made
// here, without running Python code for each.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "flic/flic.h"

namespace py = pybind11;

namespace {

// flic.Error, flic.StopError and flic.Frame, from the package's __init__.
py::object errorType;
py::object stopType;
py::object frameType;

// Frame's slots, as the class's own descriptors for them, so that a slot
// is set without looking its name up.
struct FrameSlots {
  enum Slot { pixels, palette, number, cutShort, changed, recoloured, paletteRange, count };
  py::object descriptors[count];

  explicit FrameSlots(const py::object& type) {
    const char* names[count] = {"pixels",  "palette",    "number",       "cut_short",
                                "changed", "recoloured", "palette_range"};
    for (int i = 0; i < count; ++i) {
      descriptors[i] = type.attr(names[i]);
      if (Py_TYPE(descriptors[i].ptr())->tp_descr_set == nullptr)
        throw py::type_error(std::string("Frame.") + names[i] + " must be a slot");
    }
  }
  void set(Slot slot, PyObject* frame, py::handle value) const {
    PyObject* descriptor = descriptors[slot].ptr();
    if (Py_TYPE(descriptor)->tp_descr_set(descriptor, frame, value.ptr()) != 0)
      throw py::error_already_set();
  }
};
FrameSlots* frameSlots = nullptr;  // made with frameType

[[noreturn]] void raise(const std::string& message, flic_error code) {
  PyErr_SetObject(errorType.ptr(), py::make_tuple(message, static_cast<int>(code)).ptr());
  throw py::error_already_set();
}

// A file object behind libflic's callbacks.
struct FileSource {
  py::object file;
  std::string failure;  // what the file object raised, when it did

  static std::size_t read(void* user, void* buffer, std::size_t count) {
    auto* self = static_cast<FileSource*>(user);
    try {
      const py::bytes got = self->file.attr("read")(count);
      const std::string_view bytes = got;
      if (bytes.size() > count) throw std::runtime_error("read returned more than asked");
      std::memcpy(buffer, bytes.data(), bytes.size());
      return bytes.size();
    } catch (py::error_already_set& e) {
      self->failure = py::str(e.value());
      return FLIC_IO_FAILED;
    } catch (const std::exception& e) {
      self->failure = e.what();
      return FLIC_IO_FAILED;
    }
  }
  static int seek(void* user, std::uint64_t offset) {
    auto* self = static_cast<FileSource*>(user);
    try {
      self->file.attr("seek")(offset);
      return 0;
    } catch (py::error_already_set& e) {
      self->failure = py::str(e.value());
      return -1;
    } catch (const std::exception& e) {
      self->failure = e.what();
      return -1;
    }
  }
};

py::tuple rectTuple(const flic_rect& r) { return py::make_tuple(r.x, r.y, r.width, r.height); }

class Decoder {
 public:
  Decoder(py::object source, std::string displayName, std::uint64_t maxPixels,
          std::uint64_t maxBytes)
      : name(std::move(displayName)) {
    flic_options options;
    flic_options_init(&options);
    if (maxPixels != UINT64_MAX) options.max_pixels = maxPixels;
    if (maxBytes != UINT64_MAX) options.max_bytes = maxBytes;
    flic_decoder* made = nullptr;
    flic_error opened = FLIC_ERR_INTERNAL;
    if (py::isinstance<py::bytes>(source)) {
      held = source;  // bytes are immutable: the decoder reads them in place
      const char* data = PyBytes_AS_STRING(source.ptr());
      const auto size = static_cast<std::size_t>(PyBytes_GET_SIZE(source.ptr()));
      py::gil_scoped_release unlocked;
      opened = flic_open_memory(data, size, &options, &made);
    } else if (py::isinstance<py::str>(source)) {
      const std::string path = source.cast<std::string>();
      py::gil_scoped_release unlocked;
      opened = flic_open_path(path.c_str(), &options, &made);
    } else {
      file = std::make_unique<FileSource>();
      file->file = source;
      source.attr("seek")(0, 2);
      const std::uint64_t size = source.attr("tell")().cast<std::uint64_t>();
      source.attr("seek")(0);
      const flic_io io{FileSource::read, FileSource::seek, size, file.get()};
      opened = flic_open_io(&io, &options, &made);
    }
    decoder.reset(made);
    if (opened != FLIC_OK) fail(opened);
  }

  const flic_info& info() const { return *flic_get_info(decoder.get()); }

  // The next frame as a flic.Frame of new arrays.
  py::object nextFrame(flic_format format, bool records) {
    py::array pixels;
    py::array palette;
    flic_frame frame{};
    decodeNew(format, records, pixels, palette, frame);
    return makeFrame(std::move(pixels), std::move(palette), records ? &frame : nullptr);
  }

  // The next frame into out (C-contiguous uint8: (H, W) indices, (H, W, 3)
  // RGB or (H, W, 4) RGBA) and, when given, palette ((256, 3) uint8).
  // Answers None, or with records a flic.Frame over out and palette.
  py::object readInto(py::handle outObject, py::handle paletteObject, bool records) {
    if (!py::isinstance<py::array>(outObject)) throw py::type_error("out must be a numpy array");
    auto out = py::reinterpret_borrow<py::array>(outObject);
    const flic_info& about = info();
    if (!writableBytes(out))
      throw py::value_error("out must be a writable C-contiguous uint8 array");
    flic_format format = FLIC_INDICES;
    if (out.ndim() == 3 && out.shape(2) == 3)
      format = FLIC_RGB;
    else if (out.ndim() == 3 && out.shape(2) == 4)
      format = FLIC_RGBA;
    else if (out.ndim() != 2)
      throw py::value_error("out must be (H, W), (H, W, 3) or (H, W, 4)");
    if (out.shape(0) != static_cast<py::ssize_t>(about.height) ||
        out.shape(1) != static_cast<py::ssize_t>(about.width))
      throw py::value_error("out must be " + std::to_string(about.height) + " x " +
                            std::to_string(about.width) + " pixels");
    std::uint8_t* colours = nullptr;
    if (!paletteObject.is_none()) {
      if (!py::isinstance<py::array>(paletteObject))
        throw py::type_error("palette must be a numpy array");
      auto paletteArray = py::reinterpret_borrow<py::array>(paletteObject);
      if (!writableBytes(paletteArray) || paletteArray.size() != 768)
        throw py::value_error("palette must be a writable C-contiguous uint8 array of 768 bytes");
      colours = static_cast<std::uint8_t*>(paletteArray.mutable_data());
    }
    flic_frame frame{};
    auto* pixels = static_cast<std::uint8_t*>(out.mutable_data());
    // Rows back to back (the stride numpy gives a single row may be any).
    const auto bytes = static_cast<std::size_t>(out.nbytes());
    const std::size_t stride = bytes / about.height;
    const flic_error got = call([&] {
      return flic_next_frame(decoder.get(), format, pixels, stride, bytes, colours,
                             records ? &frame : nullptr);
    });
    if (got != FLIC_OK) fail(got);
    fresh = false;
    if (!records) return py::none();
    return makeFrame(std::move(out), py::reinterpret_borrow<py::object>(paletteObject), &frame);
  }

  void rewind() {
    const flic_error got = call([&] { return flic_rewind(decoder.get()); });
    if (got != FLIC_OK) fail(got);
    fresh = true;
  }

  // Back to before frame 1, unless nothing was given since opening or the
  // last rewind: the decoder stands there already.
  void rewindUnlessFresh() {
    if (!fresh) rewind();
  }

  static std::size_t bytesPerPixel(flic_format format) {
    return format == FLIC_INDICES ? 1 : format == FLIC_RGB ? 3 : 4;
  }

  static flic_format formatOf(const std::string& mode) {
    if (mode == "indices" || mode == "P") return FLIC_INDICES;
    if (mode == "rgb" || mode == "RGB") return FLIC_RGB;
    if (mode == "rgba" || mode == "RGBA") return FLIC_RGBA;
    throw py::value_error("mode must be 'indices', 'rgb' or 'rgba', not '" + mode + "'");
  }

  // (pixels, palette) of the postage stamp, or None.
  py::object stamp(const std::string& mode) {
    const flic_format format = formatOf(mode);
    const flic_info& about = info();
    if (about.has_stamp == 0) return py::none();
    // The stamp decoded again with frame 1 may differ in size: ask first.
    std::uint32_t width = about.stamp_width, height = about.stamp_height;
    for (int attempt = 0; attempt < 2; ++attempt) {
      py::array_t<std::uint8_t> pixels = pictureArray(format, width, height);
      py::array_t<std::uint8_t> palette({256, 3});
      const flic_error got = call([&] {
        return flic_read_stamp(decoder.get(), format, pixels.mutable_data(),
                               static_cast<std::size_t>(pixels.strides(0)),
                               static_cast<std::size_t>(pixels.nbytes()), palette.mutable_data(),
                               &width, &height);
      });
      if (got == FLIC_ERR_NO_STAMP) return py::none();
      if (got == FLIC_OK) return py::make_tuple(pixels, palette);
      if (got != FLIC_ERR_BUFFER) fail(got);
    }
    fail(FLIC_ERR_INTERNAL);
  }

 private:
  struct Closer {
    void operator()(flic_decoder* d) const { flic_close(d); }
  };

  static py::array_t<std::uint8_t> pictureArray(flic_format format, std::uint32_t width,
                                                std::uint32_t height) {
    if (format == FLIC_INDICES) return py::array_t<std::uint8_t>({height, width});
    return py::array_t<std::uint8_t>({height, width, format == FLIC_RGB ? 3u : 4u});
  }

  // Runs a decoding call, without the interpreter unless a file object
  // must be read.
  template <typename Call>
  flic_error call(Call decode) {
    if (file) return decode();
    py::gil_scoped_release unlocked;
    return decode();
  }

  [[noreturn]] void fail(flic_error code) {
    const std::string prefix = name.empty() ? "" : name + ": ";
    if (file && !file->failure.empty()) raise(prefix + "read error: " + file->failure, FLIC_ERR_IO);
    if (code == FLIC_ERR_STOPPED && decoder) {
      const flic_stop stop = flic_get_stop(decoder.get());
      PyErr_SetObject(stopType.ptr(),
                      py::make_tuple(prefix + flic_stop_text(decoder.get()), static_cast<int>(code),
                                     stop.frame, static_cast<int>(stop.reason))
                          .ptr());
      throw py::error_already_set();
    }
    raise(prefix + flic_strerror(code), code);
  }

  static bool writableBytes(const py::array& a) {
    return a.dtype().num() == py::detail::npy_api::NPY_UBYTE_ &&
           (a.flags() & py::array::c_style) != 0 && a.writeable();
  }

  // A new C-ordered uint8 array of the given shape, made by numpy itself
  // (pybind11's constructors put the shape and strides on the heap first).
  static py::array newBytes(int dimensions, const Py_intptr_t* shape) {
    auto& api = py::detail::npy_api::get();
    PyObject* descr = api.PyArray_DescrFromType_(py::detail::npy_api::NPY_UBYTE_);
    if (descr == nullptr) throw py::error_already_set();
    PyObject* made = api.PyArray_NewFromDescr_(api.PyArray_Type_, descr, dimensions, shape, nullptr,
                                               nullptr, 0, nullptr);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(made);
  }

  static std::uint8_t* bytesOf(const py::array& a) {
    return reinterpret_cast<std::uint8_t*>(py::detail::array_proxy(a.ptr())->data);
  }

  // The next frame into new arrays.
  void decodeNew(flic_format format, bool records, py::array& pixels, py::array& palette,
                 flic_frame& frame) {
    const flic_info& about = info();
    const std::size_t depth = bytesPerPixel(format);
    const Py_intptr_t shape[3] = {static_cast<Py_intptr_t>(about.height),
                                  static_cast<Py_intptr_t>(about.width),
                                  static_cast<Py_intptr_t>(depth)};
    pixels = newBytes(format == FLIC_INDICES ? 2 : 3, shape);
    const Py_intptr_t paletteShape[2] = {256, 3};
    palette = newBytes(2, paletteShape);
    std::uint8_t* out = bytesOf(pixels);
    std::uint8_t* colours = bytesOf(palette);
    const std::size_t stride = std::size_t{about.width} * depth;
    const std::size_t bytes = stride * about.height;
    const flic_error got = call([&] {
      return flic_next_frame(decoder.get(), format, out, stride, bytes, colours,
                             records ? &frame : nullptr);
    });
    if (got != FLIC_OK) fail(got);
    fresh = false;
  }

  // A flic.Frame made without its __init__: its slots set one by one. A
  // frame without a record (frame null) has None in the record's places.
  static py::object makeFrame(py::object pixels, py::object palette, const flic_frame* frame) {
    auto* type = reinterpret_cast<PyTypeObject*>(frameType.ptr());
    const py::tuple noArguments;
    py::object made =
        py::reinterpret_steal<py::object>(type->tp_new(type, noArguments.ptr(), nullptr));
    if (!made) throw py::error_already_set();
    const FrameSlots& slots = *frameSlots;
    PyObject* object = made.ptr();
    slots.set(FrameSlots::pixels, object, pixels);
    slots.set(FrameSlots::palette, object, palette);
    if (frame == nullptr) {
      slots.set(FrameSlots::number, object, py::none());
      slots.set(FrameSlots::cutShort, object, py::bool_(false));
      slots.set(FrameSlots::changed, object, py::none());
      slots.set(FrameSlots::recoloured, object, py::none());
      slots.set(FrameSlots::paletteRange, object, py::none());
      return made;
    }
    slots.set(FrameSlots::number, object, py::int_(frame->number));
    slots.set(FrameSlots::cutShort, object, py::bool_(frame->cut_short != 0));
    slots.set(FrameSlots::changed, object, rectTuple(frame->changed));
    slots.set(FrameSlots::recoloured, object, rectTuple(frame->recoloured));
    slots.set(FrameSlots::paletteRange, object,
              py::make_tuple(frame->palette_first, frame->palette_count));
    return made;
  }

  std::string name;
  bool fresh = true;  // nothing given since opening or the last rewind
  py::object held;    // the bytes decoded from, kept alive
  std::unique_ptr<FileSource> file;
  std::unique_ptr<flic_decoder, Closer> decoder;
};

// count frames from frame 1 (the decoder rewound at the first), as
// flic.Frame objects; what Animation.iter returns.
class FrameIterator {
 public:
  FrameIterator(py::object owner, std::string frameMode, std::uint64_t frames, bool changes)
      : decoderObject(std::move(owner)),
        mode(std::move(frameMode)),
        left(frames),
        records(changes) {}

  py::object next() {
    auto& decoder = decoderObject.cast<Decoder&>();
    if (!started) {
      started = true;
      done = true;  // until the first frame is in hand
      format = Decoder::formatOf(mode);
      decoder.rewindUnlessFresh();
      done = false;
    }
    if (done || left == 0) {
      done = true;
      throw py::stop_iteration();
    }
    done = true;  // an exception ends the iteration, as it ends a generator
    py::object frame = decoder.nextFrame(format, records);
    done = false;
    --left;
    return frame;
  }

 private:
  py::object decoderObject;  // keeps the decoder alive
  std::string mode;
  std::uint64_t left;
  bool records;
  bool started = false;
  bool done = false;
  flic_format format = FLIC_INDICES;
};

}  // namespace

PYBIND11_MODULE(_flic, m) {
  m.doc() = "libflic's FLIC decoder (use the flic package, not this module)";
  m.def("_set_types", [](py::object error, py::object stop, py::object frame) {
    if (!PyType_Check(frame.ptr())) throw py::type_error("Frame must be a class");
    errorType = std::move(error);
    stopType = std::move(stop);
    auto* slots = new FrameSlots(frame);
    delete frameSlots;
    frameSlots = slots;
    frameType = std::move(frame);
  });
  py::class_<FrameIterator>(m, "FrameIterator")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &FrameIterator::next);
  m.attr("version") = flic_version();
  py::class_<Decoder>(m, "Decoder")
      .def(py::init<py::object, std::string, std::uint64_t, std::uint64_t>(), py::arg("source"),
           py::arg("name"), py::arg("max_pixels"), py::arg("max_bytes"))
      .def_property_readonly("width", [](const Decoder& d) { return d.info().width; })
      .def_property_readonly("height", [](const Decoder& d) { return d.info().height; })
      .def_property_readonly("frame_count", [](const Decoder& d) { return d.info().frame_count; })
      .def_property_readonly("duration",
                             [](const Decoder& d) {
                               return py::make_tuple(d.info().duration_num, d.info().duration_den);
                             })
      .def_property_readonly("delay_ms", [](const Decoder& d) { return d.info().delay_ms; })
      .def_property_readonly(
          "header_aspect",
          [](const Decoder& d) { return py::make_tuple(d.info().aspect_x, d.info().aspect_y); })
      .def_property_readonly("pixel_aspect",
                             [](const Decoder& d) {
                               return py::make_tuple(d.info().pixel_aspect_num,
                                                     d.info().pixel_aspect_den);
                             })
      .def_property_readonly(
          "kind", [](const Decoder& d) { return d.info().kind == FLIC_KIND_FLI ? "FLI" : "FLC"; })
      .def_property_readonly("has_ring_frame",
                             [](const Decoder& d) { return d.info().has_ring_frame != 0; })
      .def_property_readonly("stamp_size",
                             [](const Decoder& d) -> py::object {
                               if (d.info().has_stamp == 0) return py::none();
                               return py::make_tuple(d.info().stamp_width, d.info().stamp_height);
                             })
      .def(
          "frames",
          [](py::object self, std::string mode, std::uint64_t count, bool records) {
            return FrameIterator(std::move(self), std::move(mode), count, records);
          },
          py::arg("mode"), py::arg("count"), py::arg("records") = true)
      .def("read_into", &Decoder::readInto, py::arg("out"), py::arg("palette") = py::none(),
           py::arg("changes") = false)
      .def("rewind", &Decoder::rewind)
      .def("stamp", &Decoder::stamp, py::arg("mode"));
}
