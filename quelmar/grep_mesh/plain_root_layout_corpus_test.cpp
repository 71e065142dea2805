// The plain pass reads the category and family of a plain record's root
// from its bytes where its class's layout holds them. For every plain
// record of every real file, the read gives what the root's decode gives
// (the same ids, and a decode that does not refuse the root), and the
// projects' roots are read so rather than decoded. One pass per file, files
// in parallel.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/grep_mesh/corpus_scan_test_support.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/plain_root_layout.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

struct PlainFileResult {
  std::string name, error;
  std::uint64_t read = 0;           // roots read from their bytes
  std::uint64_t decoded = 0;        // roots of a class without a layout, or not holding it
  std::vector<std::string> differ;  // "<id>"
};

PlainFileResult check_plain_roots(const std::string& name) {
  PlainFileResult r;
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
  const OverrideLengths none;
  auto scanned = scan_live_records(
      *file, element_id_width(classes), kPlainFrameKind,
      [&](std::span<const std::uint8_t> run, std::span<const RecordSpan> spans) -> RvtResult<bool> {
        for (const RecordSpan& span : spans) {
          const auto tag = span_class_tag(run, span);
          if (!tag) continue;
          const std::uint64_t end = span.clamped_end(run.size());
          if (end < span.offset + 2) continue;
          const PlainRootLayout* layout = scan->plain_roots->of_class(*tag);
          const auto ids =
              layout ? read_plain_root_ids(
                           *layout, run.subspan(static_cast<std::size_t>(span.offset + 2),
                                                static_cast<std::size_t>(end - span.offset - 2)))
                     : std::nullopt;
          if (!ids) {
            ++r.decoded;
            continue;
          }
          ++r.read;
          std::uint64_t position = span.offset + 2;
          const ArenaDecodedObject decoded(classes, none, run.first(static_cast<std::size_t>(end)),
                                           position, *tag);
          if (!decoded.object() ||
              field_element_id(*decoded.object(), "m_categroryId"_field) != ids->category ||
              field_element_id(*decoded.object(), "m_familyId"_field) != ids->family)
            r.differ.push_back(std::to_string(span.id));
        }
        return false;
      });
  if (!scanned) r.error = scanned.error().display();
  return r;
}

TEST(PlainRootLayoutCorpus, EveryRootReadFromItsBytesGivesWhatItsDecodeGives) {
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<PlainFileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = check_plain_roots(names[i]); });
  std::uint64_t read = 0, decoded = 0;
  for (const PlainFileResult& r : results) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.differ.empty()) << r.differ.size() << " differ, first " << r.differ.front();
    read += r.read;
    decoded += r.decoded;
  }
  // Real element headers have the shape the layout reads.
  EXPECT_GT(read, 0u);
  std::printf("%llu roots read from their bytes, %llu decoded\n",
              static_cast<unsigned long long>(read), static_cast<unsigned long long>(decoded));
}

}  // namespace
}  // namespace quelmar
