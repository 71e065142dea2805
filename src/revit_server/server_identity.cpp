#include "src/revit_server/server_identity.hpp"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>
#include <unistd.h>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

std::atomic<std::uint64_t> g_operation_counter{1};

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string default_user_name() {
  if (auto name = environment_text("USERNAME")) return *name;
  if (auto name = environment_text("USER")) return *name;
  return "dorvek";
}

std::string local_machine_name() {
  if (auto name = environment_text("COMPUTERNAME")) return *name;
  if (auto name = environment_text("HOSTNAME")) return *name;
  return "DORVEK-PC";
}

std::string make_operation_guid() {
  const std::uint64_t n = g_operation_counter.fetch_add(1, std::memory_order_relaxed);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::uint64_t t = nanoseconds < 0 ? n : static_cast<std::uint64_t>(nanoseconds);
  const auto pid = static_cast<std::uint32_t>(::getpid());
  const auto d1 = static_cast<std::uint32_t>(pid << 16) ^ static_cast<std::uint32_t>(t);
  const auto d2 = static_cast<std::uint16_t>((t >> 32) ^ n);
  const auto d3 =
      static_cast<std::uint16_t>(((pid ^ static_cast<std::uint32_t>(n * 3639)) & 0x0FFF) | 0x4000);
  const auto d4 = static_cast<std::uint16_t>(((std::rotl(t, 13) ^ n) & 0x3FFF) | 0x8000);
  const std::uint64_t d5 = ((t * 0xC1B727220A95ULL) ^ n) & 0xFFFFFFFFFFFFULL;
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", d1, d2, d3, d4, d5);
}

}  // namespace dorvek
