// A click on each room a real project stores, at the room's own location
// point on its level: the room found agrees with the area the file keeps
// for it (the area its tags show) within one raster cell along the room's
// boundary, and a room Revit found not enclosed is refused as open. The
// click is a plain one: the walls and the file's own room separation lines
// the model read bound the rooms, nothing is drawn first.

#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/visitors/room_areas.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
constexpr double kSquareMetresPerSquareFoot = 0.09290304;
constexpr double kCellM = 0.16;

struct FileRate {
  int enclosed = 0, agreed = 0;   // rooms the file keeps an area for
  int open = 0, refused = 0;      // rooms Revit found not enclosed
  int unmeasured = 0, found = 0;  // enclosed in the file, but no area read
};

std::optional<std::size_t> level_index(const Model& m, std::int64_t level_id) {
  for (std::size_t i = 0; i < m.levels.size(); ++i)
    if (m.levels[i].id == level_id) return i;
  return std::nullopt;
}

TEST(RoomAtPointCorpus, StoredRoomsFoundAtTheirPointsWithTheirAreas) {
  set_current_language(Language::Russian);
  const std::string open_text(
      tr("Контур стен вокруг точки не замкнут (укажите 2 угла вручную или закройте стены)."));
  const std::string too_few_text(
      tr("Недостаточно стен вокруг точки для автоопределения помещения."));
  int rooms = 0, agreed = 0, refused = 0;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (!name.ends_with(".rvt")) continue;
    auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
    auto file = quelmar::RvtFile::open_bytes(bytes);
    if (!file) continue;  // the readers' own sweeps cover files that do not open
    const quelmar::StoredRooms stored = quelmar::collect_stored_rooms(*file);
    if (std::none_of(stored.rooms.begin(), stored.rooms.end(),
                     [](const auto& r) { return r.placement.point_ft.has_value(); }))
      continue;
    auto opened = Model::from_rvt_bytes(std::move(bytes), name);
    ASSERT_TRUE(opened) << name << ": " << opened.error();
    Model& m = opened->first;
    EXPECT_TRUE(m.gost.room_separators.empty()) << name;
    FileRate rate;
    for (const quelmar::StoredRoom& room : stored.rooms) {
      if (!room.placement.point_ft) continue;
      ++rooms;
      const auto level = level_index(m, room.placement.level_id);
      ASSERT_TRUE(level) << name << " room " << room.id << ": its level " << room.placement.level_id
                         << " is not among the model's levels";
      const auto& [x, y] = *room.placement.point_ft;
      const std::size_t undo_height = m.history->undo.size();
      const auto found = m.place_room_at_point(
          *level, {x * kMillimetresPerFoot, y * kMillimetresPerFoot}, "", 3000);
      const std::string what = name + " room " + std::to_string(room.id);
      if (room.area_sq_ft) {
        ++rate.enclosed;
        const double file_area = *room.area_sq_ft * kSquareMetresPerSquareFoot;
        if (found) {
          const bool within = std::abs(found->area_m2 - file_area) <= kCellM * found->perimeter_m;
          rate.agreed += within;
          EXPECT_TRUE(within) << what << ": found " << found->area_m2 << " m², the file keeps "
                              << file_area << " m², perimeter " << found->perimeter_m << " m";
          std::printf("  %s: found %.3f m², stored %.3f m², perimeter %.2f m\n", what.c_str(),
                      found->area_m2, file_area, found->perimeter_m);
        } else {
          ADD_FAILURE() << what << " (" << file_area << " m²) refused: " << found.error();
        }
      } else if (room.circuit_id && *room.circuit_id < 0) {
        ++rate.open;
        // Revit's own test of enclosure is exact; ours is the padded raster,
        // which may also find too few walls around the point.
        rate.refused += !found && found.error() == open_text;
        EXPECT_FALSE(found) << what << " is not enclosed in the file but was found with "
                            << found->area_m2 << " m²";
        if (!found) {
          EXPECT_TRUE(found.error() == open_text || found.error() == too_few_text)
              << what << ": " << found.error();
        }
      } else {
        // Enclosed, yet the file keeps no level topology to measure it by.
        ++rate.unmeasured;
        rate.found += found.has_value();
        std::printf("  %s: no stored area; %s\n", what.c_str(),
                    found ? ("found " + std::to_string(found->area_m2) + " m²").c_str()
                          : ("refused: " + found.error()).c_str());
      }
      while (m.history->undo.size() > undo_height) m.undo();
      EXPECT_EQ(m.history->undo.size(), undo_height) << what;
    }
    agreed += rate.agreed;
    refused += rate.refused;
    std::printf(
        "%s: stored areas met %d/%d, not enclosed refused %d/%d, without a stored area found "
        "%d/%d\n",
        name.c_str(), rate.agreed, rate.enclosed, rate.refused, rate.open, rate.found,
        rate.unmeasured);
  }
  RecordProperty("rooms_clicked", rooms);
  RecordProperty("stored_areas_met", agreed);
  RecordProperty("not_enclosed_refused", refused);
  EXPECT_GT(rooms, 0);
}

}  // namespace
}  // namespace dorvek
