// Hands arbitrary bytes to the view and sheet readers as a batch of element
// records, and to the level comparison of the first wall as two record
// bodies, against the class table of a real file. The first input byte
// chooses the file (4- or 8-byte ids) and the frame kind of the batch.
// Real files come from DORVEK_CORPUS_DIR or the corpus beside the repository.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_views/first_wall.hpp"
#include "quelmar/native_views/native_plan_copy.hpp"
#include "quelmar/native_views/native_sheets.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace {

using namespace quelmar;

// Null until LLVMFuzzerInitialize fills it, then shared by all inputs and only read.
std::vector<ClassTable>* tables = nullptr;

// Takes every record of the view classes and the three family classes.
class AnySheetReader final : public SheetRecordReader {
 public:
  // Builds the filter from the table it is given, so a reader fits only that table. A class the
  // table lacks leaves its tag empty, and without DBView no flag is set.
  explicit AnySheetReader(const ClassTable& classes) {
    filter_.tags[0] = classes.tag_of("DBViewDrafting");
    filter_.tags[1] = classes.tag_of("FamilyInstance");
    // Has to come before the loop, which writes flags by position: the entry of a class is its tag
    // less kFirstClassTag.
    filter_.class_flags.assign(classes.classes.size(), 0);
    if (const auto view = classes.tag_of("DBView"))
      for (const ClassDef& c : classes.classes)
        if (classes.derives_from(c.tag, *view)) filter_.class_flags[c.tag - kFirstClassTag] = 1;
  }
  const SheetClassFilter& class_filter() const override { return filter_; }
  bool read_sheet_record_quickly(const ClassTable&, std::int64_t, std::span<const std::uint8_t>,
                                 std::uint16_t tag) override {
    // True for FamilyInstance records alone, decided from the tag without looking at the bytes. If
    // the table has no such class, the empty tag equals none and the answer is always false.
    return tag == filter_.tags[1];
  }
  void read_native_sheet(std::int64_t, const Object& root) override {
    // Counts the roots whose m_sheetNumber is a string; a missing field or another type adds
    // nothing.
    if (const ArchiveValue* name = root.field("m_sheetNumber")) seen += name->is<av::Str>();
  }
  std::size_t seen = 0;

 private:
  SheetClassFilter filter_;
};

}  // namespace

// libFuzzer calls this once before the first input. A file that does not open or has no readable
// table is passed over, so there may be two tables, one or none.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tables = new std::vector<ClassTable>();
  for (const char* name : {"2023_02-03_OfficeLayout.rvt", "2025_02-03_OfficeLayout.rvt"}) {
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
    if (!file) continue;
    // A copy is kept because the file is closed at the end of each turn.
    if (auto table = quelmar::class_table_copy(*file)) tables->push_back(std::move(*table));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input must stop here, since the first byte is read next and size - 1 would wrap.
  if (!tables || tables->empty() || size < 1) return 0;
  const ClassTable& classes = (*tables)[data[0] % tables->size()];
  // With two tables the lowest bit picks the table and the bits above it the kind, from 101 to
  // 103. Byte 5 gives table 1 and kind 101 + 2 % 3 = 103.
  const std::uint32_t kind = 101 + (data[0] >> 1) % 3;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  RunView batch;
  batch.bytes = bytes;
  batch.frame_kind = kind;

  const std::unordered_set<std::int64_t> skip = {3};
  // Small ids, apart from the skipped 3, that changed input can easily hit.
  std::unordered_map<std::int64_t, std::uint32_t> expected = {{1, 0}, {2, 12345}};
  ExistingViews views;
  PlanCopyContext plan{classes,
                       skip,
                       expected,
                       classes.tag_of("DBViewPlan"),
                       [](const Object&, std::int64_t id, std::string_view name) {
                         return std::optional(PlanViewData{std::string(name), id, 0, 0, 0});
                       },
                       views,
                       {},
                       nullptr,
                       {}};
  (void)visit_plan_copy_view_records(plan, batch);

  const std::vector<ViewTemplateCandidate> candidates = {{1, 2}, {3, 4}};
  std::vector<MatchingView> matches;
  // Unlike the plan context, this one takes a plain tag, so a table without DBViewPlan passes 0.
  MatchingViewContext matching{classes.tag_of("DBViewPlan").value_or(0), classes, candidates,
                               [](const Object& root, const ViewTemplateCandidate& c) {
                                 // A view matches a candidate when its m_genElemId names the
                                 // candidate's level; a view without that field matches none.
                                 const ArchiveValue* level = root.field("m_genElemId");
                                 return level && element_id_of_value(*level) == c.level_id;
                               },
                               matches};
  (void)visit_matching_view_records(matching, batch);

  // Made for each input, because the table may differ from one input to the next.
  AnySheetReader reader(classes);
  const OverrideLengths overrides;
  NativeSheetContext sheets{classes, overrides, reader, nullptr, {}};
  visit_native_sheet_records(sheets, batch);

  // An odd length gives the second body the extra byte, 7 bytes splitting into 3 and 4; an input
  // of one byte leaves both bodies empty.
  const std::size_t half = bytes.size() / 2;
  (void)record_matches_after_rename(classes, bytes.first(half), bytes.subspan(half));
  return 0;
}
