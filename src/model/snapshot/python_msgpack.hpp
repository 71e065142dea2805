#pragma once

// For tests: runs a python3 script on bytes we wrote, with Debian's
// interpreter (where python3-msgpack, which nobody here wrote, is
// installed). The script gets the path of the bytes as its first argument
// and `argument`, when given, as its second; the result is what it printed,
// or the interpreter's complaint.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace dorvek::snapshot::testing {

inline std::string python_on(const std::vector<std::uint8_t>& bytes, const std::string& script,
                             const std::string& argument = {}) {
  static int counter = 0;
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("dorvek_pymsgpack_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "state.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::ofstream(dir / "check.py") << script;
  std::string command =
      "/usr/bin/python3 " + (dir / "check.py").string() + " " + (dir / "state.bin").string();
  if (!argument.empty()) command += " " + argument;
  command += " 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) output += buf;
    ::pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  return output;
}

}  // namespace dorvek::snapshot::testing
