#pragma once

// A text as a C++ string literal, for the tools that write the library's
// generated tables.

#include <string>

namespace tools {

inline std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace tools
