// The element pass decodes below a record's root only the objects its
// readers take values from. For every element record of every real file,
// each reader gives from that record what it gives from the whole record:
// a reader that read a field its list does not name, or through a pointer
// it does not name, would read nothing here and differ. The value sets the
// pass reads from their bytes (value_set_layout.hpp) are read so here, and
// give the parameters their decoded items give. One pass per file, files in
// parallel.

#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/grep_mesh/corpus_scan_test_support.hpp"
#include "quelmar/grep_mesh/element_info_reader.hpp"
#include "quelmar/grep_mesh/element_placement.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/parameter_records.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/grep_mesh/value_set_layout.hpp"
#include "quelmar/grep_mesh/view_mass_visibility.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

struct FactFileResult {
  std::string name, error;
  std::uint64_t compared = 0;         // records read with objects left without values
  std::uint64_t left_out = 0;         // objects read over without their values
  std::uint64_t sets_from_bytes = 0;  // value sets among them, read from their bytes
  std::vector<std::string> differ;    // "<id> <reader>"
};

// The readers' results of one record, as the element pass takes them.
struct ReaderResults {
  ElementInfo info;
  std::optional<ElementInfo> info_with_params;
  std::optional<std::array<double, 4>> placement;
  std::optional<std::vector<std::pair<std::int64_t, TypeParamRaw>>> type_params;
  std::optional<ParamDefMeta> param_def;
  std::optional<std::string> param_spec, param_name;
  std::optional<double> elevation;
  bool host_level = false;
  std::optional<std::set<std::int64_t>> masses;
  std::optional<std::string> name;
};

ReaderResults reader_results(const DecodedRecord& record, const ClassTable& table,
                             const ViewTags& views, const ElementInfoClasses& info_classes,
                             const LeftValueSets* left_sets) {
  ReaderResults out;
  out.info = extract_element_info(record, table, info_classes, left_sets);
  out.info_with_params = extract_element_info_with_params(record, table, info_classes, left_sets);
  out.placement = movable_placement(table, record);
  out.type_params = read_type_params(record);
  if (auto def = read_param_def(record, std::string("before"))) {
    out.param_def = def->meta;
    out.param_spec = def->spec_type_id;
    out.param_name = def->name;
  }
  if (const auto elevation = datum_elevation(record, true)) {
    out.elevation = elevation->value_ft;
    out.host_level = elevation->host;
  }
  out.masses = masses_shown_by_view(views, table, record);
  out.name = element_record_name(record);
  return out;
}

void compare_results(const ReaderResults& a, const ReaderResults& b, std::uint64_t id,
                     std::vector<std::string>& differ) {
  const auto note = [&](bool same, const char* reader) {
    if (!same) differ.push_back(std::to_string(id) + " " + reader);
  };
  note(a.info == b.info, "information");
  note(a.info_with_params == b.info_with_params, "information with parameters");
  note(a.placement == b.placement, "placement");
  note(a.type_params == b.type_params, "type parameters");
  note(a.param_def == b.param_def && a.param_spec == b.param_spec && a.param_name == b.param_name,
       "parameter definition");
  note(a.elevation == b.elevation && a.host_level == b.host_level, "datum elevation");
  note(a.masses == b.masses, "masses shown");
  note(a.name == b.name, "name");
}

FactFileResult check_fact_objects(const std::string& name) {
  FactFileResult r;
  r.name = name;
  auto opened = testing::open_corpus_scan(name);
  if (!opened) {
    r.error = opened.error();
    return r;
  }
  const RvtFile* file = &opened->file;
  const std::optional<GeometryScan>& scan = opened->scan;
  if (!scan) return r;  // no graphics classes: the pass does not run
  const ClassTable& classes = *opened->table;
  const ViewTags views = ViewTags::of(classes);
  const std::optional<std::uint16_t> wall = scan->element_pass_tags.vwall;
  auto scanned = scan_live_records(
      *file, element_id_width(classes), kElementFrameKind,
      [&](std::span<const std::uint8_t> run, std::span<const RecordSpan> spans) -> RvtResult<bool> {
        for (const RecordSpan& span : spans) {
          const auto tag = span_class_tag(run, span);
          if (!tag || !class_flag(scan->element_classes, *tag)) continue;
          std::optional<ArenaDecodedRecord> chosen;
          LeftValueSets left;
          const DecodedRecord& record =
              decode_record_for_facts(*scan, run, span, *tag, chosen, left);
          if (record.values != ObjectValues::RootAndClasses) continue;  // read whole
          const ArenaDecodedRecord whole(classes, {}, run, span, LongByteLists::LeftOut,
                                         NumberLists::Packed);
          const DecodedRecord& all = whole.record();
          if (record.error != all.error || record.objects.size() != all.objects.size()) {
            r.differ.push_back(std::to_string(span.id) + " layout");
            continue;
          }
          if (!record.root()) continue;
          ++r.compared;
          for (std::size_t i = 1; i < record.objects.size(); ++i) {
            const Object& object = record.objects[i].object;
            if (!object.fields.empty() || all.objects[i].object.fields.empty()) continue;
            ++r.left_out;
            r.sets_from_bytes += left.left_at(record, i);
          }
          const ElementInfoClasses info_classes{.wall = wall};
          compare_results(reader_results(record, classes, views, info_classes, &left),
                          reader_results(all, classes, views, info_classes, nullptr), span.id,
                          r.differ);
        }
        return false;
      });
  if (!scanned) r.error = scanned.error().display();
  return r;
}

TEST(FactObjectsCorpus, EveryReaderTakesFromTheChosenObjectsWhatTheWholeRecordGives) {
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FactFileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = check_fact_objects(names[i]); });
  std::uint64_t compared = 0;
  std::uint64_t left_out = 0;
  std::uint64_t sets_from_bytes = 0;
  for (const FactFileResult& r : results) {
    SCOPED_TRACE(r.name);
    // A file the open reads gives its records here too.
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.differ.empty()) << r.differ.size() << " differ, first " << r.differ.front();
    compared += r.compared;
    left_out += r.left_out;
    sets_from_bytes += r.sets_from_bytes;
  }
  // The corpus holds placed elements whose geometry is left out.
  EXPECT_GT(compared, 0u);
  EXPECT_GT(left_out, 0u);
  // And walls and instances whose number sets are read from their bytes.
  EXPECT_GT(sets_from_bytes, 0u);
  std::printf(
      "%llu records compared, %llu objects read over without values, %llu value sets among "
      "them read from their bytes\n",
      static_cast<unsigned long long>(compared), static_cast<unsigned long long>(left_out),
      static_cast<unsigned long long>(sets_from_bytes));
}

}  // namespace
}  // namespace quelmar
