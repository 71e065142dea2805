// The checks of names that come from outside: a path an agent, a manifest,
// a dialog or the command line hands in, and the file names a folder lists
// when a save looks for what a killed save left. On hostile bytes: no
// crash, and the two agree with what they promise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/files/outside_path.hpp"
#include "src/files/temp_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A refused path holds a control character; a path without one is used.
  bool has_control = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) has_control = true;
  }
  if (dorvek::outside_path_refusal(text).has_value() != has_control) std::abort();
  // A name read as a writer's temporary file gives back a name of the same
  // writer when written again.
  if (const std::optional<long> pid = dorvek::temp_file_writer_pid(text)) {
    if (*pid <= 0 || !text.ends_with("-dorvek-" + std::to_string(*pid))) std::abort();
  }
  return 0;
}
