/*
 * Runs a shell command and collects its output; the exit status is dropped when the pipe closes.
 */
#include "tests/support/command_output.hpp"

#include <array>
#include <cstdio>
#include <memory>

namespace dorvek::testing {

std::string command_output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
  if (!pipe) return "cannot run " + command;
  std::array<char, 4096> buffer;
  // Zero bytes means end or error; appending by count keeps embedded NULs.
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
    out.append(buffer.data(), n);
  return out;
}

}  // namespace dorvek::testing
