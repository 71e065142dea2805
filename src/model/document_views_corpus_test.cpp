// The saved 3D views of every real file against a plain walk of the records
// they come from: each view's section box is the model clip box its viewer
// names, as that record stores it (per axis upper bound, then lower), and a
// box that is flat on any axis (the all-zero boxes Revit keeps on views
// whose section box is off) gives none.

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/document_kind.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "src/model/document_views.hpp"

namespace dorvek {
namespace {

// A clip box as stored: per axis the two bounds in stored order.
struct StoredBox {
  std::array<std::array<double, 2>, 3> bounds{};
  // Stays false until all three axes have been read; while it is false, bounds may be filled in
  // part, so its numbers mean nothing.
  bool readable = false;
};

// What the plain walk gathers from one file. The three maps are joined only after every partition
// has been read, so a view may come before its viewer or its clip box in the stream.
struct Walk {
  std::map<ElementId, StoredBox> boxes;        // clip box id → bounds
  std::map<ElementId, ElementId> viewer_box;   // viewer id → clip box id
  std::map<ElementId, ElementId> view_viewer;  // view id → viewer id
};

// Follows m_boundedSpace to its m_boundOffset list. A missing or differently typed step turns the
// rest of the chain null, so every such case ends at the one size check below and gives an
// unreadable box.
StoredBox stored_box(const quelmar::Object& root) {
  StoredBox box;
  const quelmar::ArchiveValue* space = root.field("m_boundedSpace");
  const quelmar::Object* s = space ? space->get_if<quelmar::av::Obj>() : nullptr;
  const quelmar::ArchiveValue* offsets = s ? s->field("m_boundOffset") : nullptr;
  const auto* list = offsets ? offsets->get_if<quelmar::av::List>() : nullptr;
  if (!list || list->items.size() != 3) return box;
  for (std::size_t k = 0; k < 3; ++k) {
    // One bad axis spoils the whole box: axes already copied stay in bounds, but readable is never
    // set.
    const auto pair = list->items[k].finite_xy();
    if (!pair) return box;
    box.bounds[k] = *pair;
  }
  box.readable = true;
  return box;
}

// Reads each file twice over the same runs, once through DocumentViewReader and once by decoding
// the records here, then compares the two view by view. The counters run across all files and
// serve the summary and the last expectation.
TEST(DocumentViewsCorpus, EachViewsBoxIsItsStoredClipBoxAndFlatBoxesAreNone) {
  std::size_t files = 0, records = 0, upper_first = 0, equal = 0, lower_first = 0, flat_boxes = 0,
              views_with_box = 0, views_on_flat_box = 0, hidden_ids = 0,
              views_with_future_phases = 0;
  for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
    SCOPED_TRACE(path.filename().string());
    auto file = quelmar::RvtFile::open_path(path.string());
    if (!file) continue;  // the model corpus suite checks the refusals
    const auto classes = quelmar::class_table(*file);
    if (!classes) continue;
    const quelmar::ClassTable& table = **classes;
    // Looked up anew for each file, since a class can have another tag in another file's table. A
    // class the table lacks leaves the tag empty, and no record matches it.
    const auto clip_tag = table.tag_of("ModelClipBox");
    const auto view_tag = table.tag_of("DBView3d");
    DocumentViewReader reader(table, quelmar::is_family_document(*file));
    Walk walk;
    const unsigned id_width = quelmar::element_id_width(table);
    for (const std::string& stream : quelmar::partition_stream_names(*file)) {
      auto outcome = quelmar::scan_partitions_with<quelmar::Found>(
          *file, stream, id_width, [&](std::span<const std::uint8_t> run) {
            const auto spans = quelmar::scan_tagged_records(run, id_width);
            // The reader gets the very spans walked below, so both sides see the same records in
            // the same order.
            reader.visit(run, spans);
            for (const quelmar::RecordSpan& span : spans) {
              const quelmar::ClassDef* def = quelmar::span_class(table, run, span);
              if (!def) continue;
              const bool clip = clip_tag && def->tag == *clip_tag;
              const bool view = view_tag && def->tag == *view_tag;
              // Viewers are known by the field they declare, not by a class name, so any class
              // with a clip box id counts.
              const bool viewer = std::any_of(def->fields.begin(), def->fields.end(),
                                              [](const quelmar::FieldDef& f) {
                                                return f.name && *f.name == "m_modelClipBoxId";
                                              });
              // Skips the decoding of records that none of the three maps needs.
              if (!clip && !view && !viewer) continue;
              const quelmar::DecodedRecord record = quelmar::decode_span_root(table, run, span);
              const quelmar::Object* root = record.root();
              if (!root) continue;
              const auto id = static_cast<ElementId>(span.id);
              // Overwriting keeps the version read last, the rule the reader follows for records
              // kept in several partitions.
              if (clip) walk.boxes.insert_or_assign(id, stored_box(*root));
              // Only a positive id is taken as a link; a value such as -1 adds no entry.
              if (const auto to = quelmar::field_element_id(*root, "m_modelClipBoxId");
                  viewer && to && *to > 0)
                walk.viewer_box.insert_or_assign(id, *to);
              if (const auto to = quelmar::field_element_id(*root, "m_viewerId");
                  view && to && *to > 0)
                walk.view_viewer.insert_or_assign(id, *to);
            }
            // The lambda works by its side effects and reports no find for any run, so no hit ends
            // the scan early.
            return quelmar::ScanOutcome<quelmar::Found>::not_found();
          });
      ASSERT_FALSE(outcome.is_error()) << outcome.error().display();
    }
    ++files;
    for (const auto& [id, box] : walk.boxes) {
      if (!box.readable) continue;
      ++records;
      bool flat = false;
      // Each comparison adds 0 or 1. Bounds {5, -5}, {3, 3}, {10, 0} add 2 to upper_first and 1 to
      // equal, and the box counts once as flat.
      for (const auto& [a, b] : box.bounds) {
        upper_first += a > b;
        equal += a == b;
        lower_first += a < b;
        flat = flat || a == b;
      }
      flat_boxes += flat;
    }
    for (const View3DDef& v : reader.views()) {
      SCOPED_TRACE("view " + std::to_string(v.id));
      if (v.source_visibility) {
        const auto& hidden = v.source_visibility->hidden_ids;
        hidden_ids += hidden.size();
        views_with_future_phases += !v.source_visibility->future_phases.empty();
        EXPECT_TRUE(std::is_sorted(hidden.begin(), hidden.end()));
        // Comparing neighbours finds every repeat only because the ids are sorted, which the line
        // before checks.
        EXPECT_EQ(std::adjacent_find(hidden.begin(), hidden.end()), hidden.end()) << "an id twice";
      }
      const StoredBox* stored = nullptr;
      // Joins view to viewer to clip box; a missing link at any step leaves stored null, and the
      // view must then have no section box.
      if (const auto viewer = walk.view_viewer.find(v.id); viewer != walk.view_viewer.end())
        if (const auto clip = walk.viewer_box.find(viewer->second); clip != walk.viewer_box.end())
          if (const auto box = walk.boxes.find(clip->second); box != walk.boxes.end())
            stored = &box->second;
      const bool flat = stored && std::any_of(stored->bounds.begin(), stored->bounds.end(),
                                              [](const auto& p) { return p[0] == p[1]; });
      views_on_flat_box += flat;
      if (!stored || !stored->readable || flat) {
        EXPECT_FALSE(v.section_box);
        continue;
      }
      // An assert, not an expectation, because the loop below dereferences the box.
      ASSERT_TRUE(v.section_box);
      ++views_with_box;
      for (std::size_t k = 0; k < 3; ++k) {
        // Compared exactly, as the bounds should arrive unrounded: a stored {5, -5} must give hi 5
        // and lo -5.
        EXPECT_EQ(v.section_box->hi[k], stored->bounds[k][0]);
        EXPECT_EQ(v.section_box->lo[k], stored->bounds[k][1]);
      }
    }
  }
  std::printf(
      "saved 3D views: %zu files, %zu clip boxes, axes upper first %zu, equal %zu, lower first "
      "%zu; %zu flat boxes, %zu views with a box, %zu views on a flat box; %zu hidden elements, "
      "%zu views with later phases\n",
      files, records, upper_first, equal, lower_first, flat_boxes, views_with_box,
      views_on_flat_box, hidden_ids, views_with_future_phases);
  // Revit writes each axis upper bound first: a pair the other way round
  // would be a box this reader turns down.
  EXPECT_EQ(lower_first, 0u);
}

}  // namespace
}  // namespace dorvek
