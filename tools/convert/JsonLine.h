// JSON as flic prints it: one object per line, always valid UTF-8.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

using JsonObject = nlohmann::ordered_json;  // keys stay in the order they were set

// The object as one line of text; bytes that are not UTF-8 in its strings
// become U+FFFD.
std::string jsonLine(const JsonObject& object);

// Sets "file" to a file name. A name whose bytes are not UTF-8 shows U+FFFD
// for each bad byte there, and its bytes are kept exactly, as an array of
// numbers, in "path_bytes".
void setFileName(JsonObject& object, const std::string& name);
