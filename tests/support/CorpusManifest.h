// The folder of real FLIC files and its MANIFEST.tsv, one row per file with
// named columns. Tests that need the corpus skip when the manifest is absent.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace corpus {

// The corpus folder: the FLIC_CORPUS_DIR environment variable when set,
// otherwise the folder the build was configured with.
inline std::string folder() {
  const char* fromEnvironment = std::getenv("FLIC_CORPUS_DIR");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return FLIC_CORPUS_DIR;
}

inline std::string manifestPath() { return folder() + "/MANIFEST.tsv"; }

inline bool manifestPresent() { return std::filesystem::is_regular_file(manifestPath()); }

// One row of MANIFEST.tsv, fields by column name.
struct ManifestRow {
  std::map<std::string, std::string> fields;
  std::string get(const std::string& column) const {
    const auto it = fields.find(column);
    return it == fields.end() ? std::string() : it->second;
  }
  std::string file() const { return get("file"); }
  // True when any column of the row holds `text`.
  bool mentions(const std::string& text) const {
    for (const auto& field : fields)
      if (field.second.find(text) != std::string::npos) return true;
    return false;
  }
};

inline std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// The rows of the manifest, or none when it cannot be read.
inline std::vector<ManifestRow> readManifest() {
  std::ifstream in(manifestPath());
  std::vector<ManifestRow> rows;
  std::string line;
  if (!std::getline(in, line)) return rows;
  const std::vector<std::string> columns = splitTabs(line);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::vector<std::string> values = splitTabs(line);
    ManifestRow row;
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i)
      row.fields[columns[i]] = values[i];
    rows.push_back(row);
  }
  return rows;
}

}  // namespace corpus
