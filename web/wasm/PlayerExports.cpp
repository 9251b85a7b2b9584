// The player's C interface to JavaScript (flic.js). One player per file;
// the page makes a fresh WebAssembly instance for each, so a file that
// exhausts memory takes nothing else down with it.
#include "hostlib/DecodeLimits.h"
#include "web/wasm/Player.h"

extern "C" {

// A player with room for a file of size bytes, or null when memory is short.
Player* playerNew(std::uint32_t size) { return Player::make(size); }

std::uint8_t* playerInput(Player* player) { return player->input(); }

// 0, or libflic's error code; playerText(2) words it.
std::int32_t playerOpen(Player* player) { return static_cast<std::int32_t>(player->open()); }

// The file's facts as PlayerInfo's 32-bit words.
const PlayerInfo* playerInfo(const Player* player) { return &player->info(); }

// 0: the format name, 1: the compression, 2: why the file did not open or
// playback stopped ("" when neither).
const char* playerText(const Player* player, std::int32_t which) {
  switch (which) {
    case 0:
      return player->formatName();
    case 1:
      return player->compression();
    default:
      return player->refusal();
  }
}

std::uint32_t playerStep(Player* player) { return player->step(); }

// 0, or libflic's error code (playerText(2) words it).
std::int32_t playerRewind(Player* player) { return static_cast<std::int32_t>(player->rewind()); }

const std::uint8_t* playerRGBA(Player* player) { return player->imageRgba(); }

const std::uint8_t* playerStampRGBA(Player* player) { return player->stampRgba(); }

void playerDelete(Player* player) { delete player; }

// The limits a page keeps to beside the player's: 0, the most pixels of a
// picture; 1, the most pixels a run of frames decodes (a save, say), as
// flic's default.
std::uint32_t playerLimit(std::int32_t which) {
  return static_cast<std::uint32_t>(which == 0 ? Player::kMaxPixels
                                               : DecodeLimits::kDefaultTotalPixels);
}
}
