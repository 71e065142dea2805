// The pin patched into the record's root against the whole-record path, on
// every corpus project: on every sampled element record both give the same
// body or the same refusal, and the commit of a pin on the file handed over
// writes the same file both ways.

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/commit_state.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "quelmar/writeback/record_patch.hpp"
#include "quelmar/writeback/root_patch.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file whose basic info cannot be read counts as not editable; both release bounds are included.
bool editable(const RvtFile& file) {
  const auto info = basic_file_info(file);
  return info && info->version >= first_editable_release && info->version <= last_editable_release;
}

class RootPatchCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(RootPatchCorpus, APinWritesWhatTheWholeRecordPathWrites) {
  const Bytes input = writeback_testing::read_file(GetParam());
  auto file = RvtFile::open_bytes(Bytes(input));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  if (!editable(*file)) GTEST_SKIP() << "not an editable release";
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 20);
  ASSERT_TRUE(sample.has_value()) << sample.error().display();
  const ClassTable& table = *sample->table;

  // The three counts go into the test report and are not asserted on.
  int same_body = 0;
  int same_refusal = 0;
  int root_only_read = 0;  // records the whole-record path cannot read
  for (const auto& run : sample->runs) {
    for (const RecordSpan& span : run.records) {
      // Checked before the body is cut out, because a subspan reaching past the payload is
      // undefined behaviour.
      if (span.len < kMinRecordBodyBytes || span.offset + span.len > run.payload.size()) continue;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      // Goes in as the offset just after the two-byte class tag and comes back as the offset where
      // the root ends, which the tail comparison below starts from.
      std::uint64_t root_end = 2;
      auto root = decode_standalone_object(table, {}, body, root_end, load_u16le(body.data()));
      if (!root || !root->locked_flag()) continue;
      // Asks for the opposite of the stored flag, so that an applied pin has something to change.
      // With the stored value both paths could hand back the body untouched and agree without
      // encoding anything new.
      const RecordEdit pin =
          set_pinned_record_edit(static_cast<std::int64_t>(span.id), !*root->locked_flag());
      // The default for the last argument is the patch in place, so this call and the next differ
      // only in how the root edit is written.
      const auto patched = apply_object_edits_to_record(table, run.payload, span, {&pin});
      const auto whole = apply_object_edits_to_record(table, run.payload, span, {&pin},
                                                      RootEdits::ReadWholeRecord);
      if (!whole && whole.error().starts_with("record does not decode")) {
        // The objects after the root are not the patch's to read: where the
        // whole-record path cannot read them, the patch writes the root and
        // leaves them as stored, or refuses as the edit does.
        if (!patch_record_root(table, body, {&pin})) {
          // The patch did not take the record, so the decision fell to the whole-record path, and
          // the default call must fail with that path's text.
          ASSERT_FALSE(patched.has_value()) << span.id;
          EXPECT_EQ(patched.error(), whole.error()) << span.id;
          continue;
        }
        // Counts the records the patch decided, whether it wrote a body or passed on the edit's
        // refusal.
        ++root_only_read;
        if (patched) {
          // The sizes must match first: this form of std::equal reads as many bytes from the
          // patched body as the stored tail holds, whatever the patched body's length.
          ASSERT_EQ(patched->size(), body.size());
          EXPECT_TRUE(std::equal(body.begin() + static_cast<std::ptrdiff_t>(root_end), body.end(),
                                 patched->begin() + static_cast<std::ptrdiff_t>(root_end)))
              << span.id;
        }
        continue;
      }
      // Both must agree on success before either is opened, since reading the value of a failed
      // result, or the error of a successful one, is undefined.
      ASSERT_EQ(patched.has_value(), whole.has_value())
          << span.id << ": " << (patched ? whole.error() : patched.error());
      if (whole) {
        ASSERT_EQ(*patched, *whole) << span.id;
        ++same_body;
      } else {
        EXPECT_EQ(patched.error(), whole.error()) << span.id;
        ++same_refusal;
      }
    }
  }
  ::testing::Test::RecordProperty("same_body", same_body);
  ::testing::Test::RecordProperty("same_refusal", same_refusal);
  ::testing::Test::RecordProperty("root_only_read", root_only_read);

  // From here one pin is committed to the whole file, once each way. A file with no pinnable
  // element ends with the record comparison alone.
  const auto pin = first_pinnable_element(*file);
  if (!pin) return;
  std::optional<Bytes> first;
  for (const RootEdits way : {RootEdits::PatchInPlace, RootEdits::ReadWholeRecord}) {
    // Each pass opens the input afresh, because the commit takes the file by move and the second
    // way must start from the same bytes as the first.
    auto own = RvtFile::open_bytes(Bytes(input));
    ASSERT_TRUE(own.has_value());
    std::vector<RecordEdit> edits;
    edits.push_back(set_pinned_record_edit(static_cast<std::int64_t>(pin->id), !pin->locked));
    auto report = commit_detail::commit_record_edits_with(
        std::move(*own), {.edits = std::move(edits)}, {.root_edits = way});
    ASSERT_TRUE(report.has_value()) << report.error().display();
    // If the pin were rejected both ways, two commits without a change could still match, so
    // exactly one applied edit is required before the bytes are compared.
    ASSERT_EQ(report->applied.size(), 1u)
        << (report->rejected.empty() ? "" : report->rejected.front().second);
    // The first pass only stores its bytes; the second is compared with them.
    if (first)
      EXPECT_TRUE(report->bytes == *first) << "element " << pin->id;
    else
      first = std::move(report->bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RootPatchCorpus, ::testing::ValuesIn(corpus::corpus_paths()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param.filename().string());
                         });

}  // namespace
}  // namespace quelmar
