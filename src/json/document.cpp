#include "src/json/document.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace dorvek::json {

JsonResult<std::string> read_document_file(const std::filesystem::path& path,
                                           std::uint64_t max_bytes) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return json_fail(std::strerror(errno));
  std::string bytes;
  char chunk[8192];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    if (n > 0) {
      // Checked before the buffer grows, so a file that is too large (or
      // grows while it is read) is refused without holding it all.
      if (bytes.size() + n > max_bytes) {
        return json_fail(fmt::format("file is larger than {} bytes", max_bytes));
      }
      bytes.append(chunk, n);
    }
    if (n < sizeof chunk) {
      if (std::ferror(file.get())) {
        if (errno == EINTR) {
          std::clearerr(file.get());
          continue;
        }
        return json_fail(std::strerror(errno != 0 ? errno : EIO));
      }
      break;
    }
  }
  return bytes;
}

JsonResult<JsonValue> parse_json_text(std::string_view text) { return parse<JsonValue>(text); }

JsonResult<JsonValue> parse_json_bytes(std::span<const std::uint8_t> bytes) {
  return parse<JsonValue>(bytes);
}

}  // namespace dorvek::json
