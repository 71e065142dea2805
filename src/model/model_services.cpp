/*
 * Decides which walls can serve as the template wall, stamps the baseline file, matches levels
 * between projects, collects parameter values and writes buffers to streams. The wall tests
 * combine the model's own state with facts looked up by element id in the geometry catalogue, and
 * a wall without such facts is refused. The functions here share no state of their own; apart from
 * the collector, which fills its own list, and the stream writer, they only read what they are
 * given.
 */
#include "src/model/model_services.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "quelmar/container/crc32.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/element_build.hpp"

namespace dorvek {

// An isolated wall needs only the plain box shape. One that is not isolated must also be untied,
// unpinned in both the catalogue and the editor, and editable by its axis. The blank prototype
// passes the first test though it need not be among the elements.
bool Model::is_template_wall_candidate(const Element& e) const {
  if (!(blank_prototype && e.id == *blank_prototype) && !elements.contains(e.id)) return false;
  const quelmar::ElementInfo* info = catalogue_info(*this, e.id);
  if (info == nullptr) return false;
  const quelmar::ElementInfo& wall = *info;
  // An unset isolation flag means unknown and refuses the wall; it is not read as false.
  if (wall.native_wall_has_cutout || !wall.native_wall_isolated.has_value()) return false;
  if (*wall.native_wall_isolated) return is_plain_box_wall(e, *catalog.geometry);
  // A wall joined at its ends: the copy drops the joins, and the save's
  // own rules refuse any other tie when the copy is made.
  if (wall.native_wall_tied || wall.pinned.value_or(false) || pinned.contains(e.id)) return false;
  const auto cls = catalog.geometry->classes.find(e.id);
  if (cls == catalog.geometry->classes.end() ||
      !is_axis_editable_wall(*catalog.geometry, e.id, cls->second))
    return false;
  return is_box_wall(e, *catalog.geometry, WallSolidEnds::Anywhere);
}

// Candidates come in order of preference: the model's chosen template wall if it qualifies, even
// when joined, then isolated walls, then joined ones.
std::vector<ElementId> Model::template_wall_candidates() const {
  std::vector<ElementId> free, joined;
  const auto isolated = [&](ElementId id) {
    const quelmar::ElementInfo* info = catalogue_info(*this, id);
    return info != nullptr && info->native_wall_isolated.value_or(false);
  };
  if (wall_template && elements.contains(*wall_template) &&
      is_template_wall_candidate(elements.at(*wall_template)))
    free.push_back(*wall_template);
  for (const auto& [id, e] : elements) {
    // The chosen template wall was already tested above, so skipping it here keeps it from being
    // listed twice.
    if (!e.wall_line || (wall_template && id == *wall_template) || !is_template_wall_candidate(e))
      continue;
    (isolated(id) ? free : joined).push_back(id);
  }
  free.insert(free.end(), joined.begin(), joined.end());
  return free;
}

// Gives the baseline's size and CRC-32. A piece that cannot be read ends the work with the full
// size and a checksum of 0.
std::pair<std::uint64_t, std::uint32_t> Model::baseline_file_stamp() const {
  const quelmar::SharedBytes& bytes = baseline_bytes();
  if (bytes.reads_on_demand()) {
    // A piece at a time, straight from the file: neither a copy of it nor
    // its pages are held for a checksum.
    constexpr std::uint64_t kPiece = 1 << 20;
    std::vector<std::uint8_t> piece(
        static_cast<std::size_t>(std::min(kPiece, std::uint64_t{bytes.size()})));
    std::uint32_t crc = 0;
    for (std::uint64_t at = 0; at < bytes.size();) {
      const quelmar::ByteExtent extent{at, std::min<std::uint64_t>(kPiece, bytes.size() - at)};
      if (!bytes.read_into(std::span(&extent, 1), piece.data())) return {bytes.size(), 0};
      // Only the extent's length is summed: the last piece may be shorter than the buffer, whose
      // tail still holds bytes of the piece before. A file of 2.5 MiB goes through as 1, 1 and 0.5
      // MiB.
      crc = quelmar::crc32_update(crc,
                                  std::span(piece.data(), static_cast<std::size_t>(extent.length)));
      at += extent.length;
    }
    return {bytes.size(), crc};
  }
  return {bytes.size(), quelmar::crc32(bytes.span())};
}

bool is_wall_class(std::string_view c) { return c == "SWall" || c == "VWall"; }
bool is_roof_or_floor_class(std::string_view c) { return c == "Roof" || c == "Floor"; }

bool is_axis_editable_wall(const quelmar::ModelGeometry& catalog, ElementId id,
                           std::string_view record_class) {
  if (!is_wall_class(record_class)) return false;
  const quelmar::ElementInfo* info = quelmar::find_info(catalog, id);
  return info != nullptr && info->wall_axis.has_value();
}

// Narrows in three steps: levels within 0.001 ft, then those at the smallest distance, then the
// one bearing the source's name. For a source at 10 ft, levels at 10.0004 and 10 are both near,
// but the second wins at distance 0 whatever its name.
std::expected<Level, std::string> match_template_level(std::span<const Level> template_levels,
                                                       ElementId wall, std::string_view role,
                                                       const Level& source) {
  const double e = source.elevation;
  char millimetres[64];
  std::snprintf(millimetres, sizeof millimetres, "%.0f", e * 304.8);
  std::vector<const Level*> near;
  for (const Level& level : template_levels)
    if (std::abs(level.elevation - e) < 0.001) near.push_back(&level);
  if (near.empty())
    return std::unexpected(
        tr_format("Для стены №{0} в шаблоне отсутствует {1} «{2}» на отметке {3} мм.", wall, role,
                  source.name, millimetres));
  double best = std::abs(near.front()->elevation - e);
  for (const Level* level : near) best = std::min(best, std::abs(level->elevation - e));
  std::vector<const Level*> candidates;
  // The slack of 1e-9 ft keeps rounding from breaking a tie, as between levels equally far above
  // and below the source.
  for (const Level* level : near)
    if (std::abs(level->elevation - e) - best <= 1e-9) candidates.push_back(level);
  if (candidates.size() == 1) return *candidates.front();
  const Level* named = nullptr;
  int same_name = 0;
  for (const Level* level : candidates)
    if (level->name == source.name) {
      named = level;
      ++same_name;
    }
  // Two tied levels that both bear the source's name are as ambiguous as none, so only a single
  // match is taken.
  if (same_name == 1) return *named;
  std::string names;
  for (const Level* level : candidates) {
    if (!names.empty()) names += ", ";
    names += level->name;
  }
  return std::unexpected(tr_format(
      "Для стены №{0} неоднозначно сопоставлен {1} «{2}» на отметке {3} мм. Варианты — {4}. "
      "Задайте одному из них имя исходного уровня.",
      wall, role, source.name, millimetres, names));
}

void ParamCollector::collect(std::int64_t param, ParamValue default_value) {
  // Marked as taken before the override is looked up, so a repeated parameter adds no second
  // entry.
  if (!taken.insert(param).second) return;
  const auto it = model.param_overrides.find({element, param});
  values.emplace_back(param,
                      it != model.param_overrides.end() ? it->second : std::move(default_value));
}

std::string colour_hex_text(const std::array<std::uint8_t, 3>& rgb) {
  // Room for "#", six digits and the closing zero: 255, 128, 0 gives "#ff8000".
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

std::expected<void, std::string> write_stream_and_close(std::span<const std::uint8_t> bytes,
                                                        WritableStream stream) {
  // Both results are kept before either is examined, since returning early on a failed write would
  // leave the stream unclosed.
  const auto written = stream.write_all(bytes);
  const auto closed = stream.close();
  if (!written) return written;
  return closed;
}

}  // namespace dorvek
