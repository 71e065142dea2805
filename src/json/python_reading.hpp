#pragma once

// For tests: how an independent JSON reader (Debian's python3 json module)
// reads a text we wrote. The document comes back as Python re-prints it with
// sorted keys and no spaces, so a test can state the fields it must hold
// without trusting our own reader.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace dorvek::json {

// "ERROR: …" when Python refuses the text.
inline std::string python_json_reading(std::string_view text) {
  static int counter = 0;
  const auto file =
      std::filesystem::temp_directory_path() /
      ("dorvek_pyjson_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".json");
  std::ofstream(file, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  const std::string command =
      "/usr/bin/python3 -c \"import json,sys\n"
      "try:\n"
      "  doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "except Exception as e:\n"
      "  print('ERROR:', e); sys.exit(0)\n"
      "sys.stdout.write(json.dumps(doc, sort_keys=True, separators=(',', ':'), "
      "ensure_ascii=False))\" " +
      file.string() + " 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  return out;
}

}  // namespace dorvek::json
