/*
 * Turns one frame's ribbon places into a tab-separated text file. The target path comes from an
 * environment variable and also acts as the on/off switch, which the ribbon drawing asks about
 * before it collects anything. The text goes to a sibling file first, and a rename then puts it in
 * place.
 */
#include "src/app/commands/ribbon_place_record.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace dorvek::commands {
namespace {

// Read once per process: changing the variable later has no effect, and an empty value counts as
// unset.
const char* ribbon_places_target() {
  static const char* const target = std::getenv("DORVEK_RIBBON_PLACES");
  return target && *target ? target : nullptr;
}

std::string_view kind_name(RibbonPlaceKind kind) {
  switch (kind) {
    case RibbonPlaceKind::Tab: return "tab";
    case RibbonPlaceKind::MoreTabs: return "more-tabs";
    case RibbonPlaceKind::CollapsedPanel: return "panel";
    case RibbonPlaceKind::Control: break;
  }
  return "control";
}

}  // namespace

bool ribbon_places_recording() { return ribbon_places_target() != nullptr; }

void record_ribbon_places(std::span<const RibbonButtonPlace> places) {
  const char* const target = ribbon_places_target();
  if (!target) return;
  const std::filesystem::path path(target);
  std::filesystem::path temporary = path;
  temporary += ".part";
  {
    // The inner scope closes the stream, so the text is flushed before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    for (const RibbonButtonPlace& p : places) {
      // A label of two lines stays on one line of the record.
      std::string text = p.text;
      std::ranges::replace(text, '\n', ' ');
      std::ranges::replace(text, '\t', ' ');
      out << fmt::format("{}\t{}\t{:.0f} {:.0f} {:.0f} {:.0f}\n", kind_name(p.kind), text, p.min_x,
                         p.min_y, p.max_x, p.max_y);
    }
    if (!out) return;
  }
  std::error_code ignored;
  // The error_code overload does not throw, so a failed rename leaves the earlier record standing.
  std::filesystem::rename(temporary, path, ignored);
}

}  // namespace dorvek::commands
