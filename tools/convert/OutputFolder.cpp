/*
 * Builds a folder path level by level, then hands out names inside it; a full path or "-" is
 * refused there, since neither can sit under a folder.
 */
#include "OutputFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "writers/ToolError.h"

namespace {

bool isFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void makeOutputFolder(const std::string& path) {
  if (isFolder(path)) return;
  // Each prefix ending before a '/', then the whole path.
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    // For "a/b/c" the prefixes are "a", "a/b" and "a/b/c". EEXIST is passed over, as another
    // process may have made the folder meanwhile; a plain file in the way is caught by a later
    // mkdir or the last check.
    const std::string part = path.substr(0, at);
    if (!part.empty() && !isFolder(part) && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      throw ToolError(kExitUnreadable,
                      "cannot make --out-dir " + path + ": " + part + ": " + std::strerror(errno));
    if (at == std::string::npos) break;
  }
  if (!isFolder(path)) throw ToolError(kExitUnreadable, "--out-dir " + path + " is not a folder");
}

std::string insideOutputFolder(const std::string& folder, const std::string& out) {
  if (out == "-") throw UsageError("--out-dir takes no OUT \"-\": standard output is no file");
  if (!out.empty() && out[0] == '/')
    throw UsageError("--out-dir " + folder + ": OUT " + out +
                     " is a full path; give a name inside the folder");
  return folder + "/" + out;
}
