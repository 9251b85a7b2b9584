// flic._flic: libflic's decoder for Python. A Decoder reads from bytes
// (kept, not copied), a path, or a file object (through its read and seek,
// with the interpreter held); frames come back as numpy arrays. Decoding
// from bytes or a path lets other Python threads run meanwhile.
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

// flic.Error and flic.StopError, made in the package's __init__.
py::object errorType;
py::object stopType;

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

  // (pixels, palette (256, 3), number, cut_short, changed, recoloured,
  // (palette_first, palette_count)); raises flic.StopError at a stop.
  // Without records the frame's change record is not asked for (the
  // decoder's fastest call) and None stands in its place.
  py::tuple next(const std::string& mode, bool records) {
    const flic_format format = formatOf(mode);
    const flic_info& about = info();
    py::array_t<std::uint8_t> pixels = pictureArray(format, about.width, about.height);
    py::array_t<std::uint8_t> palette({256, 3});
    flic_frame frame{};
    const flic_error got = call([&] {
      return flic_next_frame(decoder.get(), format, pixels.mutable_data(),
                             static_cast<std::size_t>(pixels.strides(0)),
                             static_cast<std::size_t>(pixels.nbytes()), palette.mutable_data(),
                             records ? &frame : nullptr);
    });
    if (got != FLIC_OK) fail(got);
    if (!records)
      return py::make_tuple(pixels, palette, py::none(), false, py::none(), py::none(), py::none());
    return py::make_tuple(pixels, palette, frame.number, frame.cut_short != 0,
                          rectTuple(frame.changed), rectTuple(frame.recoloured),
                          py::make_tuple(frame.palette_first, frame.palette_count));
  }

  void rewind() {
    const flic_error got = call([&] { return flic_rewind(decoder.get()); });
    if (got != FLIC_OK) fail(got);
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

  static flic_format formatOf(const std::string& mode) {
    if (mode == "indices" || mode == "P") return FLIC_INDICES;
    if (mode == "rgb" || mode == "RGB") return FLIC_RGB;
    if (mode == "rgba" || mode == "RGBA") return FLIC_RGBA;
    throw py::value_error("mode must be 'indices', 'rgb' or 'rgba', not '" + mode + "'");
  }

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

  std::string name;
  py::object held;  // the bytes decoded from, kept alive
  std::unique_ptr<FileSource> file;
  std::unique_ptr<flic_decoder, Closer> decoder;
};

}  // namespace

PYBIND11_MODULE(_flic, m) {
  m.doc() = "libflic's FLIC decoder (use the flic package, not this module)";
  m.def("_set_errors", [](py::object error, py::object stop) {
    errorType = std::move(error);
    stopType = std::move(stop);
  });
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
      .def("next", &Decoder::next, py::arg("mode"), py::arg("records") = true)
      .def("rewind", &Decoder::rewind)
      .def("stamp", &Decoder::stamp, py::arg("mode"));
}
