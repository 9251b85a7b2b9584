// The last part of a path, which output names and the progress bar use.
#pragma once

#include <string>

// What follows the path's last '/', or the whole path when it has none.
inline std::string lastPathPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
