// Moving pictures to encode: a gradient background (scrolling, or still
// under moving sprites), shaded sprites that bounce around, and a patch of
// noise that changes every frame. All integer arithmetic, so every run of
// the generator writes the same files.
#pragma once

#include <cstdint>
#include <vector>

enum class SceneStyle {
  Scrolling,  // the whole picture moves: every frame is worth a full image
  Sprites,    // a still background: frames differ where sprites and noise are
};

class Scene {
 public:
  Scene(SceneStyle style, std::uint32_t width, std::uint32_t height);

  // Frame `frame` (0 first) into `out`, width x height bytes.
  void render(std::uint32_t frame, std::uint8_t* out) const;

 private:
  struct Sprite {
    std::int32_t x0, y0, vx, vy, radius;
    std::uint8_t base;
  };

  void drawSprite(const Sprite& sprite, std::uint32_t frame, std::uint8_t* out) const;

  SceneStyle style;
  std::uint32_t width;
  std::uint32_t height;
  std::vector<Sprite> sprites;
  std::vector<std::uint8_t> stillBackground;
};

// A smooth 256-colour palette, rotated by `shift` entries (colour cycling).
void makePalette(std::uint32_t shift, std::uint8_t* palette768);
