#include "src/model/builtin_templates/builtin_templates.hpp"

#include <array>

#include "quelmar/container/gunzip.hpp"

extern "C" {
extern const std::uint8_t dorvek_template_2023_begin[];
extern const std::uint8_t dorvek_template_2023_end[];
extern const std::uint8_t dorvek_template_2026_begin[];
extern const std::uint8_t dorvek_template_2026_end[];
}

namespace dorvek {
namespace {

// A template decompresses to a few hundred kilobytes; a member that claims
// more is damaged, and is refused before it takes the memory.
constexpr std::uint64_t kMaxTemplateBytes = 64ull << 20;

constexpr std::array<std::uint32_t, 2> kYears{2023, 2026};

}  // namespace

std::optional<std::span<const std::uint8_t>> builtin_template_member(std::uint32_t year) {
  if (year == 2023)
    return std::span<const std::uint8_t>(dorvek_template_2023_begin, dorvek_template_2023_end);
  if (year == 2026)
    return std::span<const std::uint8_t>(dorvek_template_2026_begin, dorvek_template_2026_end);
  return std::nullopt;
}

std::span<const std::uint32_t> builtin_template_years() { return kYears; }

std::expected<std::vector<std::uint8_t>, std::string> gunzip_template(
    std::span<const std::uint8_t> member) {
  return quelmar::gunzip_bytes(member, kMaxTemplateBytes);
}

}  // namespace dorvek
