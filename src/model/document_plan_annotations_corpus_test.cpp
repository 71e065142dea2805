// The detail lines of every real file against a plain walk of their
// records: a level keeps the straight detail lines its first floor plan
// owns, as many as the walk finds, and each end lies on the line's stored
// "GLine" as the geometry's curve reader reads it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/id_membership.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/brep_surface.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "src/model/document_plan_annotations.hpp"

namespace dorvek {
namespace {

// A detail curve's owning view with the point and direction of its line. It holds no end points,
// so ends read elsewhere can only be tested for lying on the infinite line.
struct StoredLine {
  ElementId owner = 0;
  quelmar::Vec3 origin{}, direction{};
};

// Both maps are keyed by element id and so iterate in ascending id order, which the test relies on
// to find a level's lowest plan.
struct Walk {
  std::map<ElementId, ElementId> floor_plans;  // view → level
  std::map<ElementId, StoredLine> lines;       // detail curve → its GLine
};

// A missing field and one that is no Bool both read as false, so a plan without "m_isTemplate"
// counts as a real plan and a curve without "m_detail" is left out.
bool is_true(const quelmar::Object& o, std::string_view name) {
  const quelmar::ArchiveValue* v = o.field(name);
  const auto* b = v ? v->get_if<quelmar::av::Bool>() : nullptr;
  return b && b->value;
}

// Collects plans and lines in a single pass without relating them: a curve's record may come
// before its plan's, so owners are matched only once the walk is done. A file without an id set or
// one of the three classes gives an empty walk.
Walk walk_file(const quelmar::RvtFile& file, const quelmar::ClassTable& table) {
  Walk walk;
  // Only the records of the elements the element table lists are alive.
  const auto ids = quelmar::element_id_set(file);
  if (!ids) return walk;
  const quelmar::IdMembership live = (*ids)->members;
  const auto plan_tag = table.tag_of("DBViewPlan");
  const auto curve_tag = table.tag_of("CurveElem");
  const auto gline_tag = table.tag_of("GLine");
  if (!plan_tag || !curve_tag || !gline_tag) return walk;
  const std::vector<bool> plans = quelmar::subclass_mask(table, *plan_tag);
  const unsigned id_width = quelmar::element_id_width(table);
  for (const std::string& stream : quelmar::partition_stream_names(file)) {
    auto outcome = quelmar::scan_partitions_with<
        quelmar::Found>(file, stream, id_width, [&](std::span<const std::uint8_t> run) {
      for (const quelmar::RecordSpan& span : quelmar::scan_tagged_records(run, id_width)) {
        const quelmar::ClassDef* def = quelmar::span_class(table, run, span);
        // The tag is checked before the subtraction below, which would wrap round for a tag under
        // kFirstClassTag.
        if (!def || def->tag < quelmar::kFirstClassTag || !live.contains(span.id)) continue;
        const std::size_t index = def->tag - quelmar::kFirstClassTag;
        const bool plan = index < plans.size() && plans[index];
        // Plans count with their derived classes, curves by their exact class only. Every other
        // record is dropped here, before the cost of decoding it.
        if (!plan && def->tag != *curve_tag) continue;
        const quelmar::DecodedRecord record = quelmar::decode_span(table, run, span);
        const quelmar::Object* root = record.root();
        if (!root) continue;
        const auto id = static_cast<ElementId>(span.id);
        // A project keeps the documents of its loaded families, with
        // views and lines of their own, each naming its family.
        if (quelmar::field_element_id(*root, "m_famId") != -1) continue;
        if (plan) {
          const auto level = quelmar::field_element_id(*root, "m_genElemId");
          if (quelmar::int_of(root->field("m_planViewType")) == 1 &&
              !is_true(*root, "m_isTemplate") && level && *level > 0)
            walk.floor_plans.insert_or_assign(id, *level);
          continue;
        }
        const auto owner = quelmar::field_element_id(*root, "m_ownerDBViewId");
        if (!is_true(*root, "m_detail") || !owner || *owner <= 0) continue;
        // Object 0 is the record's root. Each step gives the index of the object pointed to, so
        // the path runs root, curve driver, curve, and a pointer that leads nowhere drops the
        // record.
        const auto driver = record.single_field_pointer_target(0, "m_pCurveDriver");
        if (!driver) continue;
        const auto curve = record.single_field_pointer_target(*driver, "m_pCrv");
        if (!curve || record.objects[*curve].object.tag != *gline_tag) continue;
        const auto line =
            quelmar::read_curve_definition(quelmar::NodeKind::Line, record.objects[*curve].object);
        const auto* straight = line ? std::get_if<quelmar::curve::Line>(&*line) : nullptr;
        if (!straight) continue;
        // Keyed by id, so an element met in several partitions counts once, with the last straight
        // version read.
        walk.lines.insert_or_assign(id, StoredLine{*owner, straight->origin, straight->direction});
      }
      // The results leave through `walk`; the scan itself is told that nothing was found, whatever
      // the run held.
      return quelmar::ScanOutcome<quelmar::Found>::not_found();
    });
    EXPECT_FALSE(outcome.is_error()) << outcome.error().display();
  }
  return walk;
}

// Distance in plan from `p` to the line through `origin` along `direction`.
double plan_distance(const std::array<double, 2>& p, const StoredLine& line) {
  // The cross product of the offset from the origin with the direction, over the direction's
  // length; z is ignored. With origin (0, 0), direction (3, 4) and p (4, 3) it is |4*4 - 3*3| / 5
  // = 1.4.
  const double dx = line.direction[0], dy = line.direction[1];
  const double length = std::hypot(dx, dy);
  // A line that is vertical or has no direction is a point in plan; infinity fails every tolerance
  // and avoids dividing by zero.
  if (length == 0) return INFINITY;
  return std::abs((p[0] - line.origin[0]) * dy - (p[1] - line.origin[1]) * dx) / length;
}

TEST(DocumentPlanAnnotationsCorpus, ALevelKeepsTheStraightDetailLinesOfItsFirstFloorPlan) {
  std::size_t files = 0, kept = 0, other_plans = 0;
  for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
    SCOPED_TRACE(path.filename().string());
    auto file = quelmar::RvtFile::open_path(path.string());
    if (!file) continue;
    const auto classes = quelmar::class_table(*file);
    if (!classes) continue;
    const Walk walk = walk_file(*file, **classes);
    std::map<ElementId, ElementId> first_plan;  // level → its lowest floor plan
    // Views come in ascending id and try_emplace keeps the first: of plans 200 and 300 of level
    // 100, 200 stays.
    for (const auto& [view, level] : walk.floor_plans) first_plan.try_emplace(level, view);
    std::map<ElementId, std::vector<const StoredLine*>> by_level;
    std::size_t expected = 0;
    for (const auto& [id, line] : walk.lines) {
      const auto plan = walk.floor_plans.find(line.owner);
      if (plan == walk.floor_plans.end()) continue;
      // `at` cannot throw here, since every level in floor_plans was entered in first_plan above.
      if (first_plan.at(plan->second) != line.owner) {
        ++other_plans;
        continue;
      }
      // The pointers stay good because `walk` is const and outlives by_level.
      by_level[plan->second].push_back(&line);
      ++expected;
    }
    const DocumentPlanAnnotations read = read_document_plan_annotations(*file, nullptr);
    // A failed assertion ends the whole test, so the files after this one are not compared.
    ASSERT_FALSE(read.problem) << *read.problem;
    EXPECT_EQ(read.detail_lines.size(), expected);
    files += !read.detail_lines.empty();
    kept += read.detail_lines.size();
    for (const DocumentDetailLine& line : read.detail_lines) {
      // A level the walk found no lines for gets an empty list here, and its line then fails the
      // check.
      const auto& candidates = by_level[line.level_id];
      // Lines are matched by level and geometry, not by element id: both ends must lie on the same
      // stored line, but any line of that level will do.
      const bool on_a_line =
          std::any_of(candidates.begin(), candidates.end(), [&](const StoredLine* stored) {
            return plan_distance(line.a, *stored) <= 1e-9 && plan_distance(line.b, *stored) <= 1e-9;
          });
      EXPECT_TRUE(on_a_line) << "a detail line of level " << line.level_id << " off its GLine";
    }
  }
  std::printf("detail lines: %zu in %zu files kept, %zu of other floor plans left out\n", kept,
              files, other_plans);
}

}  // namespace
}  // namespace dorvek
