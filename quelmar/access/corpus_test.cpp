// Every corpus file: every element record of every partition (all three
// frame kinds) is scanned, and the first records of each class are decoded
// once and read by every accessor; the probes, which decode on their own,
// run on the same records and must agree with the accessors. Besides never crashing, the records
// must show what the files evidently hold: a project element's root "m_id" is its record id, the
// category sits in the kind-101 header records and reads on 4-byte and
// 8-byte-id files alike, and stored boxes are ordered.

#include "quelmar/corpus/corpus.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/access/field_readers.hpp"
#include "quelmar/access/length_format.hpp"
#include "quelmar/access/record_accessors.hpp"
#include "quelmar/access/record_probes.hpp"
#include "quelmar/access/record_values.hpp"
#include "quelmar/access/symbol_placement.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Records of one (frame kind, class) decoded per file: every record is
// scanned, and every class shape of the file is decoded and read, within a
// budget the sanitized build can afford (a full decode of a 2019 project
// takes half a minute there).
constexpr std::uint64_t kPerClass = 1;
// The few very large bodies (up to 790 KB) would cost more than the rest of
// a file together; a smaller record of the class stands in for them.
constexpr std::uint64_t kMaxSampledBody = 64 * 1024;
// Kind-101 records all share one header class; the first ones of a file
// show its categories.
constexpr std::uint64_t kPlainPerFile = 16;
// Records that may own a group-membership cell (their body holds the
// class's tag, as an owning pointer does) are decoded besides the sample,
// so the membership probe meets the members of files with groups.
constexpr std::uint64_t kMaxMemberCandidates = 400;

bool may_hold_tag(std::span<const std::uint8_t> run, const RecordSpan& span,
                  std::optional<std::uint16_t> tag) {
  if (!tag || span.offset > run.size()) return false;
  const std::uint8_t* p = run.data() + span.offset;
  const std::uint8_t* end = p + std::min<std::uint64_t>(span.len, run.size() - span.offset);
  const auto lo = static_cast<std::uint8_t>(*tag), hi = static_cast<std::uint8_t>(*tag >> 8);
  for (p += 2; p + 1 < end; ++p) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, lo, static_cast<std::size_t>(end - p - 1)));
    if (!p) return false;
    if (p[1] == hi) return true;
  }
  return false;
}

struct Tally {
  std::uint64_t records = 0;
  std::uint64_t visited = 0;
  std::uint64_t decoded = 0;        // at least a root
  std::uint64_t with_id_field = 0;  // root has an "m_id" element id
  std::uint64_t id_matches = 0;     // ... equal to the record id
  std::uint64_t project_owned = 0;
  std::uint64_t categories = 0;  // kind-101 records with a category
  std::uint64_t members = 0;
  std::uint64_t cutout_steps = 0;
  std::uint64_t component_infos = 0;
  std::uint64_t probes = 0;
  std::uint64_t boxes = 0;
  std::uint64_t member_candidates = 0;
  std::uint64_t plain_decoded = 0;
  std::uint64_t named_objects = 0;  // root fields leading to one decoded object
  std::uint64_t symbols = 0;        // symbol instances, and those placed
  std::uint64_t symbols_placed = 0;
  std::string units;  // what the project units say of lengths
};

// Whether some class stores the element category under Revit's spelling.
bool has_category_field(const ClassTable& table) {
  for (const ClassDef& c : table.classes)
    for (const FieldDef& f : c.fields)
      if (f.name_text() == "m_categroryId") return true;
  return false;
}

void visit_record(const ClassTable& table, std::span<const std::uint8_t> run,
                  const RecordSpan& span, std::uint32_t kind, const std::string& where, Tally& t) {
  static const OverrideLengths kNoOverrides;
  ++t.records;
  ++t.visited;
  const DecodedRecord rec = decode_element_record(table, kNoOverrides, run, span);
  if (rec.objects.empty()) return;
  ++t.decoded;
  const Object& root = *rec.root();
  const auto id = static_cast<std::int64_t>(span.id);
  if (const ArchiveValue* m_id = root.field("m_id"); m_id && element_id_of_value(*m_id)) {
    ++t.with_id_field;
    if (element_id_of_value(*m_id) == id) ++t.id_matches;
  }
  const bool owned = project_owned_root(rec, id) != nullptr;
  t.project_owned += owned;
  if (kind == kPlainFrameKind) {
    ++t.plain_decoded;
    if (record_category_id(rec)) ++t.categories;
  }
  (void)positive_field_element_id(root, "m_ownerDBViewId");
  (void)single_field_pointer_target(rec, 0, "m_cellList");
  for (std::uint64_t p = 0; p < rec.objects.size(); ++p) {
    for (const ObjectField& f : rec.objects[p].object.fields) {
      if (f.value.count_pointers() == 0) continue;
      const auto target = single_field_pointer_target(rec, p, f.name_text());
      if (target && target->object) {
        EXPECT_LT(target->position, rec.objects.size()) << where;
      }
    }
  }
  // The root's one named part: whenever the field holds a single decoded
  // target, both readers give that object; an undecoded extra target may
  // leave the stricter one without an answer, never the other way round.
  for (const ObjectField& f : root.fields) {
    if (f.value.count_pointers() == 0) continue;
    const Object* named = unique_named_object(rec, f.name_text());
    t.named_objects += named != nullptr;
    if (named) {
      EXPECT_GE(named, &rec.objects.front().object) << where;
      EXPECT_LE(named, &rec.objects.back().object) << where;
    }
    if (const auto target = single_field_pointer_target(rec, 0, f.name_text());
        target && target->object) {
      EXPECT_EQ(named, target->object) << where << " field " << f.name_text();
    }
  }
  // A symbol instance read for its own view and symbol is placed by a
  // finite rotation with a uniform scale or not at all; read for another
  // view it is never placed.
  if (const ArchiveValue* symbol = root.field("m_masterSymbolId")) {
    const ArchiveValue* view = root.field("m_ownerDBViewId");
    const auto symbol_id = element_id_of_value(*symbol);
    const auto view_id = view ? element_id_of_value(*view) : std::nullopt;
    if (symbol_id && view_id) {
      ++t.symbols;
      const SymbolPlacement p = read_symbol_placement(rec, 0, *view_id, span.id, *symbol_id);
      EXPECT_EQ(p.origin.has_value(), p.x_axis.has_value()) << where;
      EXPECT_EQ(p.origin.has_value(), p.y_axis.has_value()) << where;
      if (p.origin) {
        ++t.symbols_placed;
        EXPECT_TRUE(std::isfinite((*p.origin)[0]) && std::isfinite((*p.origin)[1])) << where;
        const double lx = std::hypot((*p.x_axis)[0], (*p.x_axis)[1]);
        EXPECT_NEAR(std::hypot((*p.y_axis)[0], (*p.y_axis)[1]), lx, lx * 1e-6) << where;
      }
      EXPECT_FALSE(read_symbol_placement(rec, 0, *view_id + 1, span.id, *symbol_id).origin)
          << where;
    }
  }
  std::optional<std::int64_t> group;
  if (owned) {
    if (const auto cell = unique_cell_of_class(rec, table, "ElementGroupMembership")) {
      ASSERT_NE(cell->object, nullptr) << where;
      group = positive_field_element_id(*cell->object, "m_groupId");
    }
  }
  t.members += group.has_value();
  t.cutout_steps += wall_cutout_steps(rec, table).size();
  for (const std::uint64_t position : component_ref_instance_infos(rec, table)) {
    ++t.component_infos;
    // What a component reference places is an instance placement.
    if (position < rec.objects.size()) {
      EXPECT_TRUE(class_named(table, rec.objects[position].object.tag, "InstanceInfo"))
          << where << " id " << span.id;
    }
  }
  (void)horizontal_line_endpoints(root);
  if (class_named(table, root.tag, "UnitsElem")) {
    const auto units = length_format_of_units(root);
    t.units =
        !units ? "none"
        : !units->format
            ? std::string(units->comma ? "comma" : "point") + ", length format unreadable"
            : fmt::format("{}, {} mm per unit, step {}, {} decimals, symbol '{}'",
                          units->comma ? "comma" : "point", units->format->mm_per_unit,
                          units->format->increment, units->format->decimals, units->format->symbol);
  }
  (void)nonnegative_int_field(root, "m_numShellLayersExt");

  ++t.probes;
  const RecordPayload payload{table, kNoOverrides, run};
  const auto membership = probe_group_membership(payload, span);
  EXPECT_EQ(membership.has_value(), group.has_value()) << where << " id " << span.id;
  if (membership && group) {
    EXPECT_EQ(membership->second, *group) << where << " id " << span.id;
  }
  if (const auto probe = probe_category_and_box(payload, span); probe && probe->bbox) {
    ++t.boxes;
    for (int i = 0; i < 3; ++i)
      EXPECT_LE(probe->bbox->min[i], probe->bbox->max[i]) << where << " id " << span.id;
  }
  (void)decode_span_exact(table, span, run);
}

class AccessCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(AccessCorpus, AccessorsAndProbesRunOverEveryRecord) {
  const auto started = std::chrono::steady_clock::now();
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(GetParam())));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  const auto table = quelmar::class_table(*file);
  if (!table) {
    std::printf("[access] %s: %s\n", GetParam().c_str(), table.error().display().c_str());
    return;
  }
  const unsigned width = element_id_width(**table);
  const auto membership = (*table)->tag_of("ElementGroupMembership");
  Tally t;
  std::map<std::pair<std::uint32_t, std::uint16_t>, std::uint64_t> taken;
  for (const std::string& stream : partition_stream_names(*file)) {
    for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      const std::string where = GetParam() + " " + stream + " kind " + std::to_string(kind);
      ScanOptions options;
      options.frame_kind = kind;
      const auto outcome = scan_partitions_with<NotFound>(
          *file, stream, width,
          [&](std::span<const std::uint8_t> run) {
            const auto spans = kind == kPlainFrameKind ? scan_plain_records(run, width)
                                                       : scan_tagged_records(run, width);
            for (const RecordSpan& span : spans) {
              const auto tag = record_class_tag(run, span);
              const std::uint64_t quota = kind == kPlainFrameKind ? kPlainPerFile : kPerClass;
              const bool sampled =
                  tag && span.len <= kMaxSampledBody && taken[{kind, *tag}]++ < quota;
              const bool member = !sampled && kind == kElementFrameKind &&
                                  may_hold_tag(run, span, membership) &&
                                  t.member_candidates++ < kMaxMemberCandidates;
              if (!sampled && !member) {
                ++t.records;
                continue;
              }
              visit_record(**table, run, span, kind, where, t);
            }
            return ScanOutcome<NotFound>::not_found();
          },
          options);
      ASSERT_FALSE(outcome.is_error()) << where << ": " << outcome.error().display();
    }
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "[access] %s: width %u, %llu records, %llu visited, %llu decoded, m_id %llu/%llu, "
      "project-owned %llu, "
      "categories %llu, group members %llu, cutout steps %llu, component infos %llu, %llu probes, "
      "%llu boxes, %llu named objects, %llu/%llu symbols placed; units: %s; %.0f ms\n",
      GetParam().c_str(), width, (unsigned long long)t.records, (unsigned long long)t.visited,
      (unsigned long long)t.decoded, (unsigned long long)t.id_matches,
      (unsigned long long)t.with_id_field, (unsigned long long)t.project_owned,
      (unsigned long long)t.categories, (unsigned long long)t.members,
      (unsigned long long)t.cutout_steps, (unsigned long long)t.component_infos,
      (unsigned long long)t.probes, (unsigned long long)t.boxes,
      (unsigned long long)t.named_objects, (unsigned long long)t.symbols_placed,
      (unsigned long long)t.symbols, t.units.c_str(), ms);
  // Facts every real file shows: an element record's root carries its own id,
  // and the header records name their category under Revit's spelling.
  EXPECT_EQ(t.id_matches, t.with_id_field);
  EXPECT_TRUE(has_category_field(**table));
  if (t.plain_decoded != 0) {
    EXPECT_GT(t.categories, 0u);
    EXPECT_GT(t.named_objects, 0u);
  }
}

std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
  return corpus::test_name(info.index, info.param);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, AccessCorpus, ::testing::ValuesIn(corpus::corpus_files()),
                         param_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AccessCorpus);

}  // namespace
}  // namespace quelmar
