// Finds the frames of a FLIC file, as flic decodes them, in screenshots of
// a viewer showing it at 100%: every pixel of a frame, exactly.
//
//   flic_screen_check find FILE SHOT          0 when SHOT shows a frame
//   flic_screen_check compare FILE SHOT SHOT  0 when both show a frame, at
//                                             one place, and the frames differ
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "PixbufSupport.h"

namespace {

// One file's decoded pictures, all of one size. Each inner vector is a frame of width * height * 3
// bytes with no padding between rows, and matchesAt steps through it on that assumption.
struct Frames {
  int width = 0;
  int height = 0;
  std::vector<std::vector<std::uint8_t>> rgb;
};

struct Screen {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// x and y are the screenshot pixel where the frame's top left corner lies.
struct Found {
  std::size_t frame;  // index from 0
  int x;
  int y;
};

Frames decode(const std::string& file) {
  const HeaderInfo header = readHeader(file);
  Frames frames;
  frames.width = static_cast<int>(header.width);
  frames.height = static_cast<int>(header.height);
  // The product is taken in std::size_t, so a large picture does not overflow a narrower type; 3
  // is the bytes per pixel.
  frames.rgb =
      flicFrames(file, header.frames, std::size_t{header.width} * header.height * 3).frames;
  return frames;
}

std::optional<Screen> load(const std::string& path) {
  GError* error = nullptr;
  GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (!pixbuf) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), error->message);
    g_error_free(error);
    return std::nullopt;
  }
  return Screen{gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get()),
                packedRgb(pixbuf.get())};
}

// Compares row by row and stops at the first row that differs. Nothing here checks bounds: the
// caller must keep the whole frame inside the screenshot.
bool matchesAt(const Screen& screen, const Frames& frames, std::size_t f, int x, int y) {
  const std::size_t row = static_cast<std::size_t>(frames.width) * 3;
  for (int line = 0; line < frames.height; ++line) {
    const std::uint8_t* on = screen.rgb.data() + (static_cast<std::size_t>(y + line) *
                                                      static_cast<std::size_t>(screen.width) +
                                                  static_cast<std::size_t>(x)) *
                                                     3;
    const std::uint8_t* in = frames.rgb[f].data() + static_cast<std::size_t>(line) * row;
    if (!std::equal(in, in + row, on)) return false;
  }
  return true;
}

// Tries places from the top down and left to right, and at each place the frames in file order, so
// the lowest index wins among identical frames. A 320 wide frame in a 322 wide screenshot is tried
// at x = 0, 1 and 2; a screenshot smaller than the frame gives no match.
std::optional<Found> find(const Screen& screen, const Frames& frames) {
  for (int y = 0; y + frames.height <= screen.height; ++y)
    for (int x = 0; x + frames.width <= screen.width; ++x)
      for (std::size_t f = 0; f < frames.rgb.size(); ++f)
        if (matchesAt(screen, frames, f, x, y)) return Found{f, x, y};
  return std::nullopt;
}

// An unreadable screenshot and one without a match both come back empty, so main answers 1 for
// either.
std::optional<Found> report(const std::string& path, const Frames& frames) {
  const std::optional<Screen> screen = load(path);
  if (!screen) return std::nullopt;
  const std::optional<Found> found = find(*screen, frames);
  if (found)
    std::printf("%s: frame %zu of %zu at %d,%d (%d x %d)\n", path.c_str(), found->frame + 1,
                frames.rgb.size(), found->x, found->y, frames.width, frames.height);
  else
    std::printf("%s: no frame of the file, pixel for pixel\n", path.c_str());
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3 || (args[0] != "find" && args[0] != "compare") ||
      (args[0] == "compare" && args.size() != 4)) {
    std::fprintf(stderr, "usage: flic_screen_check find FILE SHOT | compare FILE SHOT SHOT\n");
    return 2;
  }
  const Frames frames = decode(args[1]);
  if (frames.rgb.empty()) {
    std::fprintf(stderr, "flic decodes no frame of %s\n", args[1].c_str());
    return 2;
  }
  const std::optional<Found> first = report(args[2], frames);
  if (args[0] == "find") return first ? 0 : 1;
  // Runs even when the first screenshot had no match, so that the output covers both.
  const std::optional<Found> second = report(args[3], frames);
  if (!first || !second) return 1;
  if (first->x != second->x || first->y != second->y) {
    std::printf("the frames stand at different places\n");
    return 1;
  }
  // Compares pixels, not frame numbers, since a file may hold the same picture more than once.
  if (frames.rgb[first->frame] == frames.rgb[second->frame]) {
    std::printf("both screenshots show the same picture: the animation does not run\n");
    return 1;
  }
  std::printf("the viewer shows frame %zu, then frame %zu: it animates\n", first->frame + 1,
              second->frame + 1);
  return 0;
}
