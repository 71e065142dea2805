// The patch of a record's root on real element records of a small project:
// it writes the body the whole-record path writes, takes only what it can
// prove (the root's length and pointers unchanged), and leaves the rest of
// the record unread and as stored.

#include "quelmar/writeback/root_patch.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "quelmar/writeback/record_patch.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  std::optional<writeback_testing::SampleRecords> records;
};

const writeback_testing::SampleRecords* walls_tutorial() {
  static const Sample s = [] {
    Sample out;
    const Bytes bytes =
        writeback_testing::read_file(corpus::corpus_file("2019_walls-tutorial.rvt"));
    auto file = RvtFile::open_bytes(bytes);
    if (!file) return out;
    auto records = writeback_testing::sample_element_records(*file, 1 << 20);
    if (records) out.records.emplace(std::move(*records));
    return out;
  }();
  return s.records ? &*s.records : nullptr;
}

struct Found {
  const writeback_testing::ElementRun* run = nullptr;
  RecordSpan span;
  DecodedRecord decoded;
};

// Records that decode whole and whose root is a live project element with a
// lock flag.
std::vector<Found> pinnable(const writeback_testing::SampleRecords& s, std::size_t at_most) {
  std::vector<Found> out;
  for (const auto& run : s.runs)
    for (const RecordSpan& span : run.records) {
      if (out.size() == at_most) return out;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      DecodedRecord d =
          decode_record(*s.table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      if (!d.complete() || !d.objects[0].object.locked_flag()) continue;
      DecodedRecord probe = d;
      if (!element_lock_edit(static_cast<std::int64_t>(span.id), true, probe)) continue;
      out.push_back({&run, span, std::move(d)});
    }
  return out;
}

RecordEdit root_edit(std::function<NumbersOrRefusal(const ClassTable&, DecodedRecord&)> fn) {
  RecordEdit e;
  e.label = "root edit";
  e.record_kind = 1;
  e.root_only = true;
  e.edit_fn = std::move(fn);
  return e;
}

std::span<const std::uint8_t> body_of(const Found& f) {
  return std::span<const std::uint8_t>(f.run->payload).subspan(f.span.offset, f.span.len);
}

TEST(RootPatch, APinWritesTheBodyTheWholeRecordPathWrites) {
  const auto* s = walls_tutorial();
  ASSERT_NE(s, nullptr) << "cannot read 2019_walls-tutorial.rvt";
  const auto found = pinnable(*s, 40);
  ASSERT_GE(found.size(), 10u);
  for (const Found& f : found) {
    const bool locked = *f.decoded.objects[0].object.locked_flag();
    for (const bool to : {!locked, locked}) {
      const RecordEdit pin = set_pinned_record_edit(static_cast<std::int64_t>(f.span.id), to);
      const auto patched = patch_record_root(*s->table, body_of(f), {&pin});
      ASSERT_TRUE(patched.has_value()) << f.span.id << ": the patch did not take a pin";
      const auto whole = apply_object_edits_to_record(*s->table, f.run->payload, f.span, {&pin},
                                                      RootEdits::ReadWholeRecord);
      ASSERT_TRUE(whole.has_value()) << whole.error();
      ASSERT_TRUE(patched->has_value()) << patched->error();
      EXPECT_EQ(**patched, *whole) << f.span.id;
      // Pinning to the stored value changes no byte.
      if (to == locked) {
        EXPECT_TRUE(std::equal(whole->begin(), whole->end(), body_of(f).begin()));
      }
    }
    // A refusal of the edit is the whole-record path's refusal.
    const RecordEdit other = set_pinned_record_edit(static_cast<std::int64_t>(f.span.id) + 1, true);
    const auto refused = patch_record_root(*s->table, body_of(f), {&other});
    ASSERT_TRUE(refused.has_value() && !refused->has_value());
    const auto whole = apply_object_edits_to_record(*s->table, f.run->payload, f.span, {&other},
                                                    RootEdits::ReadWholeRecord);
    ASSERT_FALSE(whole.has_value());
    EXPECT_EQ(refused->error(), whole.error());
    EXPECT_EQ(whole.error(), "not a live project element");
  }
}

// What the patch cannot prove it leaves to the whole-record path, which
// gives its own result: a root whose encoding changes length, a root whose
// pointers change, an edit that names another object, an edit that is not
// root-only.
TEST(RootPatch, LeavesWhatItCannotProveToTheWholeRecordPath) {
  const auto* s = walls_tutorial();
  ASSERT_NE(s, nullptr) << "cannot read 2019_walls-tutorial.rvt";
  const auto found = pinnable(*s, 400);
  ASSERT_FALSE(found.empty());
  const RecordEdit longer = root_edit([](const ClassTable&, DecodedRecord& r) -> NumbersOrRefusal {
    for (ObjectField& f : r.objects[0].object.fields)
      if (auto* text = f.value.get_if<av::Str>()) {
        text->value += "x";
        return std::vector<std::uint64_t>{0};
      }
    return std::unexpected(std::string("no text field"));
  });
  const RecordEdit repointed = root_edit([](const ClassTable&,
                                            DecodedRecord& r) -> NumbersOrRefusal {
    for (ObjectField& f : r.objects[0].object.fields)
      if (auto* p = f.value.get_if<av::Ptr>(); p && p->index != 0 && p->tag != kBlobPointerTag) {
        p->index = 0x7FFF'FFF0;
        return std::vector<std::uint64_t>{0};
      }
    return std::unexpected(std::string("no owning pointer"));
  });
  const RecordEdit beyond = root_edit([](const ClassTable&, DecodedRecord&) -> NumbersOrRefusal {
    return std::vector<std::uint64_t>{0, 1};
  });
  RecordEdit not_root_only = set_pinned_record_edit(0, true);
  not_root_only.root_only = false;

  struct Case {
    const char* what;
    const RecordEdit* edit;
    bool needs_success;           // the edit must apply for the case to say anything
    std::optional<bool> written;  // whether the whole-record path writes it
  };
  const Case cases[] = {
      {"a longer text", &longer, true, true},
      {"a moved pointer", &repointed, true, false},
      {"another object named", &beyond, false, false},
      {"not root-only", &not_root_only, false, std::nullopt},
  };
  for (const Case& c : cases) {
    int seen = 0;
    int written = 0;
    for (const Found& f : found) {
      DecodedRecord scratch = f.decoded;
      if (c.needs_success && !c.edit->edit_fn(*s->table, scratch)) continue;
      ++seen;
      EXPECT_FALSE(patch_record_root(*s->table, body_of(f), {c.edit}).has_value())
          << c.what << ", record " << f.span.id;
      const auto in_place = apply_object_edits_to_record(*s->table, f.run->payload, f.span,
                                                         {c.edit}, RootEdits::PatchInPlace);
      const auto whole = apply_object_edits_to_record(*s->table, f.run->payload, f.span, {c.edit},
                                                      RootEdits::ReadWholeRecord);
      ASSERT_EQ(in_place.has_value(), whole.has_value()) << c.what;
      if (whole) {
        EXPECT_EQ(*in_place, *whole) << c.what;
        ++written;
      } else {
        EXPECT_EQ(in_place.error(), whole.error()) << c.what;
      }
      if (seen == 3) break;
    }
    EXPECT_GT(seen, 0) << c.what << ": no record to try it on";
    if (c.written) {
      EXPECT_EQ(written, *c.written ? seen : 0) << c.what;
    }
  }
}

// The objects after the root are not read: a record whose later bytes do
// not decode (cut short here) still gets its flag, and keeps every byte
// after the root, where the whole-record path refuses the record.
TEST(RootPatch, TheObjectsAfterTheRootAreNotRead) {
  const auto* s = walls_tutorial();
  ASSERT_NE(s, nullptr) << "cannot read 2019_walls-tutorial.rvt";
  for (const Found& f : pinnable(*s, 400)) {
    if (f.decoded.objects.size() < 2) continue;
    const std::uint64_t root_end = f.decoded.spans[0].end;
    const auto full = body_of(f);
    if (full.size() < root_end + 3) continue;
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(root_end + 2));
    const RecordSpan whole_span{f.span.id, 0, cut.size(), 0};
    const bool locked = *f.decoded.objects[0].object.locked_flag();
    const RecordEdit pin = set_pinned_record_edit(static_cast<std::int64_t>(f.span.id), !locked);
    const auto refused = apply_object_edits_to_record(*s->table, cut, whole_span, {&pin},
                                                      RootEdits::ReadWholeRecord);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("record does not decode")) << refused.error();
    const auto patched = apply_object_edits_to_record(*s->table, cut, whole_span, {&pin});
    ASSERT_TRUE(patched.has_value()) << patched.error();
    ASSERT_EQ(patched->size(), cut.size());
    EXPECT_TRUE(std::equal(cut.begin() + static_cast<std::ptrdiff_t>(root_end), cut.end(),
                           patched->begin() + static_cast<std::ptrdiff_t>(root_end)));
    std::uint64_t at = 2;
    auto root = decode_standalone_object(*s->table, {}, *patched, at, load_u16le(cut.data()));
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->locked_flag(), std::optional<bool>(!locked));
    return;
  }
  FAIL() << "no record with objects after its root";
}

}  // namespace
}  // namespace quelmar
