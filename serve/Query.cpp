/*
 * Checks and converts query values, and looks them up by name in a request.
 */
#include "serve/Query.h"

#include <algorithm>

#include "platform/Cp437Text.h"
#include "serve/Server.h"

namespace serve {

bool QueryText(const std::string& utf8, std::string& cp437) {
  std::string reason;
  if (utf8.size() > kMaxValue || !platform::Utf8ToCp437(utf8, cp437, reason)) return false;
  // Unsigned, so that bytes from 0x80 up are not taken for negative numbers and refused.
  for (unsigned char c : cp437) {
    if (c < ' ') return false;
  }
  return true;
}

bool Number(const std::string& text, int low, int high, int& value) {
  // Nine digits reach 999999999 at most, which fits a 32-bit int, so std::stoi cannot throw.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::stoi(text);
  return value >= low && value <= high;
}

bool HasParam(const HttpRequest& request, const std::string& name) {
  return std::any_of(request.Query.begin(), request.Query.end(),
                     [&](const auto& param) { return param.first == name; });
}

// The first of several wins; HasParam tells a missing name from an empty value.
std::string ParamValue(const HttpRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.Query) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace serve
