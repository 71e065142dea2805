/*
 * Derives the project-wide name, description, classifications and project entity from two metadata
 * records, either of which may be absent. Each source adds only what it holds, and the project
 * entity is built last because it copies the finished name and description.
 */
#include "quelmar/ifc/project_record.hpp"

#include <fmt/format.h>

namespace quelmar {
namespace {

// The one release whose arc-wall records the conversion decodes.
constexpr std::uint32_t kArcWallRelease = 2023;

// Needs a leading digit and a dot anywhere: "23.30.10" passes, "2023" and "Doors" do not.
bool is_omniclass_code(std::string_view term) {
  return !term.empty() && term.front() >= '0' && term.front() <= '9' &&
         term.find('.') != std::string_view::npos;
}

}  // namespace

// Folders are cut first, so a dot in a folder name is not taken for the extension.
// "a.b/house.v2.rvt" gives "house.v2", ".rvt" stays whole because its dot is at 0, and "a/" gives
// nullopt.
std::optional<std::string> file_stem(std::string_view path) {
  if (const auto slash = path.find_last_of("/\\"); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  if (const auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0)
    path = path.substr(0, dot);
  if (path.empty()) return std::nullopt;
  return std::string(path);
}

ProjectRecord make_project_record(const std::optional<PartAtom>& part_atom,
                                  const std::optional<BasicFileInfo>& info,
                                  const std::optional<std::string>& own_stem) {
  ProjectRecord out;
  if (part_atom && part_atom->title)
    out.project_name = part_atom->title;
  else if (own_stem)
    out.project_name = own_stem;
  else if (info && info->path)
    out.project_name = file_stem(*info->path);

  std::vector<std::string> notes;
  if (info) {
    notes.push_back(fmt::format("Revit {} export", info->version));
    // Here the release decides only whether this note is written; nothing is decoded.
    if (info->version != kArcWallRelease)
      notes.push_back(fmt::format(
          "ArcWall standard decoder skipped: Revit {} is outside supported versions [{}]",
          info->version, kArcWallRelease));
  }
  if (part_atom && part_atom->id) notes.push_back(fmt::format("id={}", *part_atom->id));
  // With no notes the description stays unset rather than becoming an empty string.
  if (!notes.empty()) out.description = fmt::format("{}", fmt::join(notes, "; "));

  if (part_atom) {
    Classification omniclass{OmniClass{}, std::nullopt, {}};
    for (const PartAtomCategory& category : part_atom->categories)
      if (is_omniclass_code(category.term))
        omniclass.items.push_back({category.term, std::nullopt});
    if (!omniclass.items.empty()) out.classifications.push_back(std::move(omniclass));
  }
  // The third value is the PartAtom title alone: a project named after a file stem has none there.
  out.project =
      Project{out.project_name, out.description, part_atom ? part_atom->title : std::nullopt};
  return out;
}

}  // namespace quelmar
