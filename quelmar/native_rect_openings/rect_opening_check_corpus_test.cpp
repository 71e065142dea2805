// The rectangular openings Revit cut in the corpus projects: each verifies
// with its own stored corners as the request (its wall recorded the cut
// with `m_bCutSomething` = 1), and is refused when the request moves by
// twice the tolerance or names another wall. The record of an opening
// deleted since, left in an older partition, is refused: its wall's
// current record holds no cut for it.

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_rect_openings/native_element_record.hpp"
#include "quelmar/native_rect_openings/rect_opening_check.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

struct StoredOpening {
  std::int64_t id = 0;
  std::int64_t wall = 0;
  RectOpeningRequest request;  // as its corners give it
};

// Every element record whose root is of class `name`, by id.
std::set<std::int64_t> ids_of_class(const RvtFile& file, const ClassTable& table,
                                    std::string_view name) {
  std::set<std::int64_t> out;
  const auto tag = table.tag_of(name);
  if (!tag) return out;
  const unsigned width = element_id_width(table);
  auto outcome = scan_every_partition<Found>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width))
          if (span_class_of(table, run.bytes, span) == *tag) out.insert(span_element_id(span));
        return CollectOutcome::not_found();
      },
      true);
  EXPECT_FALSE(outcome.is_error()) << outcome.error().display();
  return out;
}

std::optional<StoredOpening> stored_opening(const RvtFile& file, const ClassTable& table,
                                            std::int64_t id) {
  auto record = read_native_element_record(file, table, id);
  if (!record) return std::nullopt;
  const auto host = field_element_id(*record->root(), "m_hostId");
  const auto data = record->field_pointer_targets(0, "m_oRectOpeningData");
  if (!host || data.empty()) return std::nullopt;
  const ArchiveValue* points = record->objects[data.front()].object.field("m_aPoint");
  const av::List* list = points ? points->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 2) return std::nullopt;
  const auto a = list->items[0].xyz();
  const auto b = list->items[1].xyz();
  if (!a || !b) return std::nullopt;
  StoredOpening out{id, *host, {}};
  out.request = {((*a)[0] + (*b)[0]) / 2, ((*a)[1] + (*b)[1]) / 2,
                 std::hypot((*b)[0] - (*a)[0], (*b)[1] - (*a)[1]), std::abs((*b)[2] - (*a)[2]),
                 std::min((*a)[2], (*b)[2])};
  return out;
}

std::string text_of(const RvtResult<void>& r) { return r ? "ok" : r.error().text(); }

TEST(RectOpeningCorpus, EachStoredOpeningVerifiesAndAMovedOrRehostedRequestIsRefused) {
  int openings = 0;
  int deleted = 0;
  std::set<std::string> projects;
  for (const auto& path : corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(path);
    auto file = RvtFile::open_bytes(bytes);
    if (!file) continue;
    auto classes = class_table(*file);
    if (!classes) continue;
    const ClassTable& table = **classes;
    const std::set<std::int64_t> ids = ids_of_class(*file, table, "SWallRectOpening");
    if (ids.empty()) continue;
    const std::set<std::int64_t> walls = ids_of_class(*file, table, "SWall");
    auto listed_table = read_element_table(*file);
    ASSERT_TRUE(listed_table.has_value());
    const std::set<std::int64_t> listed(listed_table->ids.begin(), listed_table->ids.end());
    for (const std::int64_t id : ids) {
      SCOPED_TRACE(fmt::format("{} opening {}", path.filename().string(), id));
      const auto stored = stored_opening(*file, table, id);
      ASSERT_TRUE(stored.has_value());
      if (!listed.contains(id)) {
        // A deleted opening's record left in an older partition: its wall's
        // current record holds no cut for it.
        ++deleted;
        EXPECT_EQ(text_of(verify_native_rect_opening(bytes, stored->wall, id, stored->request)),
                  fmt::format("opening {} on wall {}: host did not record a successful "
                              "reciprocal rectangular cut",
                              id, stored->wall));
        continue;
      }
      ++openings;
      projects.insert(path.filename().string());
      EXPECT_EQ(text_of(verify_native_rect_opening(bytes, stored->wall, id, stored->request)),
                "ok");

      const std::string moved = fmt::format(
          "opening {} on wall {}: stored location, width, height or bottom differs from the "
          "request",
          id, stored->wall);
      struct Move {
        const char* what;
        double RectOpeningRequest::*field;
        double by;
        bool passes;
      };
      const Move moves[] = {
          {"x by 2e-4", &RectOpeningRequest::x, 2e-4, false},
          {"y by -2e-4", &RectOpeningRequest::y, -2e-4, false},
          {"width by 2e-4", &RectOpeningRequest::width, 2e-4, false},
          {"height by -2e-4", &RectOpeningRequest::height, -2e-4, false},
          {"bottom by 2e-4", &RectOpeningRequest::bottom, 2e-4, false},
          {"width by 0.9e-4", &RectOpeningRequest::width, 0.9e-4, true},
      };
      for (const Move& m : moves) {
        RectOpeningRequest request = stored->request;
        request.*m.field += m.by;
        EXPECT_EQ(text_of(verify_native_rect_opening(bytes, stored->wall, id, request)),
                  m.passes ? "ok" : moved)
            << m.what;
      }
      for (const std::int64_t other : walls) {
        if (other == stored->wall) continue;
        EXPECT_EQ(text_of(verify_native_rect_opening(bytes, other, id, stored->request)),
                  fmt::format("opening {} on wall {}: expected a native straight-wall rectangular "
                              "opening with this host",
                              id, other));
        break;
      }
      // The host read as an opening is no opening.
      EXPECT_EQ(text_of(verify_native_rect_opening(bytes, id, stored->wall, stored->request)),
                fmt::format("opening {} on wall {}: expected a native straight-wall rectangular "
                            "opening with this host",
                            stored->wall, id));
    }
  }
  RecordProperty("openings", openings);
  RecordProperty("deleted_openings", deleted);
  RecordProperty("projects", static_cast<int>(projects.size()));
  std::printf("%d rectangular openings in %zu projects verified, %d deleted ones refused\n",
              openings, projects.size(), deleted);
  // The corpus holds 7 such records in 5 projects of 2019 to 2022, two of
  // them of openings deleted since.
  EXPECT_GE(openings + deleted, 7);
  EXPECT_GE(openings, 5);
}

}  // namespace
}  // namespace quelmar
