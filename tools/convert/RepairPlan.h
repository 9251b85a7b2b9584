// What flic repair recovers from a damaged FLIC file: the scan of its bytes
// (repair/FlicScan.h), the clean file rebuilt from what the scan trusts,
// played through the reader module to the last frame it gives, the ring
// frame told from the frames, and the notes that say what was done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/Picture.h"
#include "repair/FlicScan.h"

class ModuleLoader;

struct RepairPlan {
  repair::ScanResult scan;
  std::vector<Picture> frames;     // every frame recovered, the ring frame left out
  std::uint32_t readerFrames = 0;  // what the reader plays of the file as it stands
  std::vector<std::string> notes;  // the scan's notes and the plan's own
};

// Reads path whole and plans its repair. Throws ToolError (status 1) when the
// file cannot be read, holds no FLIC header and no frame, or no frame of it
// can be recovered.
RepairPlan planRepair(const ModuleLoader& module, const std::string& path);
