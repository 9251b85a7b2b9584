/*
 * Prints JSON objects as single lines and stores file names so that bytes which are not UTF-8
 * survive.
 */
#include "JsonLine.h"

namespace {

bool isUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();  // the strict handler throws on a bad byte
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

}  // namespace

std::string jsonLine(const JsonObject& object) {
  // An indent of -1 keeps the object free of line breaks.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void setFileName(JsonObject& object, const std::string& name) {
  object["file"] = name;
  if (isUtf8(name)) return;
  JsonObject bytes = JsonObject::array();
  // Through unsigned char, so byte 0xFF is stored as 255, not -1.
  for (const char c : name) bytes.push_back(static_cast<unsigned char>(c));
  object["path_bytes"] = bytes;
}
