#include "src/ui/drawable_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace dorvek {
namespace {

// Sorted by the emoji. Each symbol is in the arrows or geometric shapes
// blocks, which the interface faces cover.
constexpr std::array<std::pair<char32_t, char32_t>, 10> kStandIns{{
    {U'\U0001F441', U'◉'},  // eye: isolate
    {U'\U0001F4BE', U'⇑'},  // floppy disk: export
    {U'\U0001F4C2', U'⇓'},  // open folder: import
    {U'\U0001F4CA', U'▦'},  // bar chart: a table of rows
    {U'\U0001F4CC', U'⇥'},  // pushpin: docked to the side
    {U'\U0001F4E5', U'⇊'},  // inbox tray: bring in colleagues' files
    {U'\U0001F517', U'⇄'},  // link: exchange
    {U'\U0001F534', U'●'},  // red circle
    {U'\U0001F5D7', U'◳'},  // overlap: a window of its own
    {U'\U0001F7E2', U'●'},  // green circle
}};

constexpr std::array<char32_t, kStandIns.size()> stand_in_list() {
  std::array<char32_t, kStandIns.size()> out{};
  for (std::size_t i = 0; i < kStandIns.size(); ++i) out[i] = kStandIns[i].second;
  return out;
}
constexpr std::array<char32_t, kStandIns.size()> kStandInList = stand_in_list();

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::optional<char32_t> drawable_stand_in(char32_t c) {
  const auto* found =
      std::lower_bound(kStandIns.begin(), kStandIns.end(), c,
                       [](const auto& row, char32_t key) { return row.first < key; });
  if (found == kStandIns.end() || found->first != c) return std::nullopt;
  return found->second;
}

std::span<const char32_t> drawable_stand_ins() { return kStandInList; }

std::string drawable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A four-byte sequence is the only form of a character past U+FFFF;
    // anything else (including bytes that are not UTF-8) passes unchanged.
    if (lead >= 0xF0 && lead <= 0xF4 && i + 4 <= text.size()) {
      char32_t c = lead & 0x07;
      for (std::size_t k = 1; k < 4; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      i += 4;
      if (const std::optional<char32_t> stand_in = drawable_stand_in(c)) {
        append_utf8(out, *stand_in);
        continue;
      }
      if (i < text.size() && text[i] == ' ') ++i;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace dorvek
