#pragma once

// What a peer program (a Node.js script measuring the same work) printed on
// standard output; none when it could not start or ended with an error.

#include <cstdio>
#include <optional>
#include <string>

namespace bench {

inline std::optional<std::string> peer_output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

}  // namespace bench
