// Deletes, new records and per-label reporting on a small real project
// (4-byte ids), and the reference rules on values built here: what a delete
// counts as a reference, what it detaches, and that every label is
// reported as what happened to it.

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/element_references.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One real project opened and parsed once, as the shared input of the tests below. `bytes` keeps
// the input so that a refused commit can be compared with it byte for byte. `file` is filled last,
// so an engaged `file` means the other members were read as well.
struct Template {
  Bytes bytes;
  std::optional<RvtFile> file;
  std::shared_ptr<const ClassTable> table;
  ElementTable elements;
  unsigned width = 4;
};

// The function-local static is built on the first call and handed out as const, so the tests share
// one parse and each commit starts from the same input. When the project does not open, `file` and
// `table` stay empty, which is why each test asserts on one of them before going on.
const Template& walls_tutorial() {
  static const Template t = [] {
    Template out;
    out.bytes = writeback_testing::read_file(corpus::corpus_file("2019_walls-tutorial.rvt"));
    auto file = RvtFile::open_bytes(out.bytes);
    if (!file) return out;
    out.table = *quelmar::class_table(*file);
    out.width = element_id_width(*out.table);
    out.elements = *read_element_table(*file);
    // The move has to come last: the class table and the element table above are read through
    // `file`, which is given away here.
    out.file.emplace(std::move(*file));
    return out;
  }();
  return t;
}

// Every record of every partition, decoded where it is tagged or plain:
// (id, frame kind) → bodies found.
std::multimap<std::pair<std::uint64_t, std::uint32_t>, Bytes> all_records(const RvtFile& file,
                                                                          unsigned width) {
  // A multimap, so that a record written twice shows up as a count of 2 instead of being merged
  // into the first one; the tests compare these counts.
  std::multimap<std::pair<std::uint64_t, std::uint32_t>, Bytes> out;
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/")) continue;
    auto payload = file.read_payload(name);
    EXPECT_TRUE(payload.has_value());
    if (!payload) continue;
    const auto index = partition_frames_of(*payload);
    // There is no step here because the inner loop moves `i`. It takes at least the frame whose
    // kind was just read, so the outer loop makes progress. Frames of kinds 101, 102, 102, 103
    // give three runs, the second made of two frames.
    for (std::size_t i = 0; i < index.frames.size();) {
      const std::uint32_t kind = index.frames[i].frame_kind;
      Bytes run;
      // Neighbouring frames of one kind are joined before scanning, since the record offsets used
      // below count from the start of the whole run and not from a single frame.
      for (; i < index.frames.size() && index.frames[i].frame_kind == kind; ++i) {
        auto bytes =
            inflate_partition_frame(*payload, index.frames[i], quelmar::max_inflated_bytes);
        EXPECT_TRUE(bytes.has_value());
        if (bytes) run.insert(run.end(), bytes->begin(), bytes->end());
      }
      // Other kinds are dropped only after their frames were inflated, so a frame of a kind not
      // collected here still fails the test when it does not inflate.
      if (kind < kPlainFrameKind || kind > kGraphicsFrameKind) continue;
      const auto records = kind == kPlainFrameKind ? scan_plain_records(run, width)
                                                   : scan_tagged_records(run, width);
      for (const RecordSpan& r : records)
        out.emplace(std::pair(r.id, kind),
                    Bytes(run.begin() + static_cast<std::ptrdiff_t>(r.offset),
                          run.begin() + static_cast<std::ptrdiff_t>(r.offset + r.len)));
    }
  }
  return out;
}

// The first two bytes are read as a little-endian number that is passed on to the decoder, and
// decoding starts at offset 2, right behind them. The body must therefore hold at least two bytes.
DecodedRecord decode(const ClassTable& table, const Bytes& body) {
  return decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
}

// Builds an edit that makes a small, real change without knowing the class of the record: it
// inverts the first boolean found. Only the direct fields of each object are looked at, in object
// order, so a boolean nested in a list or an inner object does not count.
RecordEdit flip_edit(std::string label, std::uint64_t id) {
  RecordEdit e;
  e.label = std::move(label);
  e.element_id = id;
  e.record_kind = 1;
  e.edit_fn = [](const ClassTable&, DecodedRecord& r) -> NumbersOrRefusal {
    for (std::uint64_t p = 0; p < r.objects.size(); ++p)
      for (ObjectField& f : r.objects[p].object.fields)
        if (auto* b = f.value.get_if<av::Bool>()) {
          b->value = !b->value;
          // The result lists the positions of the changed objects, here the one whose field was
          // inverted; stopping at the first keeps the change to a single field.
          return std::vector<std::uint64_t>{p};
        }
    // A record without a boolean is refused rather than reported as changed, so a test that
    // expects the flip in `applied` fails visibly.
    return std::unexpected(std::string("no flag"));
  };
  return e;
}

// Gives the text of the first rejection under this label. An empty string means the label was not
// rejected, and the tests compare with "" for that purpose.
std::string reason(const CommitReport& r, const std::string& label) {
  for (const auto& [l, why] : r.rejected)
    if (l == label) return why;
  return {};
}

// The newest elements whose delete (with clean-up) commits on its own.
std::vector<std::uint64_t> deletable(const Template& t, std::size_t want) {
  // A copy, because the shared table is const and has to keep its own order. Sorting through
  // reverse iterators puts the greatest id first.
  std::vector<std::int64_t> ids = t.elements.ids;
  std::sort(ids.rbegin(), ids.rend());
  std::vector<std::uint64_t> out;
  // Each candidate costs a full commit, so at most 24 are tried. The result can be shorter than
  // `want`, and the caller has to check its size.
  for (std::size_t i = 0; i < ids.size() && i < 24 && out.size() < want; ++i) {
    const auto id = static_cast<std::uint64_t>(ids[i]);
    // The trial result is thrown away. Each trial starts from the unchanged input, so an id in the
    // list is known to be deletable alone, not together with the others.
    auto r = commit_record_edits(*t.file, {.edits = element_delete_edits(id)});
    if (r && r->rejected.empty()) out.push_back(id);
  }
  return out;
}

// Mixes four outcomes in one commit: a delete, a change overtaken by that delete, a change that
// goes through, and a refusal on the same record as that change. It then checks both the report
// and the written records.
TEST(CommitDeletes, EveryLabelIsReportedAsWhatHappenedToIt) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.file);
  // The first id is deleted, the second only changed, so the second record must survive the
  // commit.
  const auto ids = deletable(t, 2);
  ASSERT_EQ(ids.size(), 2u);
  std::vector<RecordEdit> edits = element_delete_edits(ids[0]);
  // A change to a record that the delete removes did not happen.
  edits.push_back(flip_edit("flip the deleted", ids[0]));
  // A refusal rejects its own label only, even on a record another label
  // changes.
  edits.push_back(flip_edit("flip the other", ids[1]));
  // Starting from a flip keeps the target identical to "flip the other"; only the function is
  // swapped, so the two labels differ in nothing but their outcome.
  RecordEdit refusing = flip_edit("refuse", ids[1]);
  refusing.edit_fn = [](const ClassTable&, DecodedRecord&) -> NumbersOrRefusal {
    return std::unexpected(std::string("refused by the test"));
  };
  edits.push_back(std::move(refusing));
  auto r = commit_record_edits(*t.file, {.edits = std::move(edits)});
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // The comparison covers order too: the delete was submitted first and is listed once under its
  // label, followed by the surviving flip.
  EXPECT_EQ(r->applied, (std::vector<std::string>{delete_label(ids[0]), "flip the other"}));
  ASSERT_EQ(r->rejected.size(), 2u);
  EXPECT_EQ(
      reason(*r, "flip the deleted"),
      fmt::format("the record of element {} is deleted by \"{}\"", ids[0], delete_label(ids[0])));
  EXPECT_EQ(reason(*r, "refuse"), "refused by the test");

  auto out = RvtFile::open_bytes(r->bytes);
  ASSERT_TRUE(out.has_value());
  const auto records = all_records(*out, t.width);
  for (std::uint32_t kind : {101u, 102u, 103u}) EXPECT_EQ(records.count({ids[0], kind}), 0u);
  // The flip was made with record kind 1, which is frame kind 102. Exactly one such record means
  // the changed body replaced the old one instead of being added next to it.
  EXPECT_EQ(records.count({ids[1], 102}), 1u);
}

// Compares the element table with the partition records after deletes that need clean-up. The two
// are stored apart, so a delete that updated only one of them would show here.
TEST(CommitDeletes, TheTableAndThePartitionsStayInStep) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.file);
  const auto before = all_records(*t.file, t.width);
  // The input holds one header record per listed element.
  std::set<std::int64_t> headers;
  for (const auto& [key, body] : before)
    if (key.second == kPlainFrameKind) headers.insert(static_cast<std::int64_t>(key.first));
  for (std::int64_t id : t.elements.ids) ASSERT_TRUE(headers.contains(id)) << id;
  // Header records the table does not list (the document's first element).
  std::set<std::int64_t> unlisted = headers;
  // What is left are header records that were unlisted before any delete. They are tolerated in
  // the final check, since the commit did not cause them.
  for (std::int64_t id : t.elements.ids) unlisted.erase(id);
  for (std::int64_t id : unlisted) headers.erase(id);

  // Deletes, with clean-up, of elements that other records refer to.
  std::vector<std::int64_t> ids = t.elements.ids;
  std::sort(ids.rbegin(), ids.rend());
  int committed = 0;
  // Looks at the 40 greatest ids at most and stops after two committed deletes, as each round runs
  // up to two commits and decodes a whole project.
  for (std::size_t i = 0; i < ids.size() && i < 40 && committed < 2; ++i) {
    const auto id = static_cast<std::uint64_t>(ids[i]);
    // The strict run is a probe. Only an element refused for remaining dependencies has something
    // referring to it, and only such an element puts the clean-up of the second, non-strict commit
    // to work.
    auto strict =
        commit_record_edits(*t.file, {.edits = element_delete_edits(id), .strict_deletes = true});
    ASSERT_TRUE(strict.has_value());
    if (strict->rejected.empty() ||
        !reason(*strict, delete_label(id)).starts_with("remaining dependencies: "))
      continue;
    auto r = commit_record_edits(*t.file, {.edits = element_delete_edits(id)});
    ASSERT_TRUE(r.has_value()) << r.error().display();
    if (!r->rejected.empty()) {
      // Refused as a whole: nothing of the file changed.
      EXPECT_TRUE(r->bytes == t.bytes);
      EXPECT_NE(reason(*r, delete_label(id)), "");
      continue;
    }
    ++committed;
    auto out = RvtFile::open_bytes(r->bytes);
    ASSERT_TRUE(out.has_value());
    auto table = read_element_table(*out);
    ASSERT_TRUE(table.has_value());
    const auto records = all_records(*out, t.width);
    // Every element the table lists has its three records, every header
    // record is listed, and nothing refers to a deleted element.
    std::set<std::int64_t> now_headers;
    // The limit is applied before the cast to a signed id, so header records with larger ids are
    // left out of the comparison with the table.
    for (const auto& [key, body] : records)
      if (key.second == kPlainFrameKind && key.first <= kMaxRecordElementId)
        now_headers.insert(static_cast<std::int64_t>(key.first));
    const std::set<std::int64_t> now_listed(table->ids.begin(), table->ids.end());
    EXPECT_FALSE(now_listed.contains(static_cast<std::int64_t>(id)));
    // Worked out by comparing the old table with the new one instead of assuming `id` alone,
    // because a delete may take further elements along. Those must lose their records and
    // references just the same.
    std::set<std::uint64_t> gone;
    for (std::int64_t old : t.elements.ids) {
      // Survivors are compared by count per kind with the input, not with a fixed 1, so an element
      // keeps exactly as many records as it had.
      if (now_listed.contains(old)) {
        for (std::uint32_t kind : {101u, 102u, 103u})
          EXPECT_EQ(records.count({static_cast<std::uint64_t>(old), kind}),
                    before.count({static_cast<std::uint64_t>(old), kind}));
      } else {
        gone.insert(static_cast<std::uint64_t>(old));
        for (std::uint32_t kind : {101u, 102u, 103u})
          EXPECT_EQ(records.count({static_cast<std::uint64_t>(old), kind}), 0u) << old;
      }
    }
    for (std::int64_t h : now_headers)
      EXPECT_TRUE(now_listed.contains(h) || unlisted.contains(h)) << h;
    for (const auto& [key, body] : records) {
      const DecodedRecord d = decode(*t.table, body);
      // A partly decoded record cannot prove that it holds no reference, so it is left out of this
      // check.
      if (!d.complete()) continue;
      EXPECT_TRUE(referenced_element_ids(*t.table, d, gone).empty())
          << key.first << " still refers to a deleted element";
    }
  }
  // Without this, a project in which every candidate was skipped or refused would let the test
  // pass with nothing checked.
  EXPECT_GE(committed, 1);
}

// Builds the three edits that together copy an element: one per record kind 0, 1 and 2, under one
// label and with one new id. They stand or fall together, as a label with only some of the kinds
// is refused.
std::vector<RecordEdit> copy_edits(std::uint64_t source, std::uint64_t new_id, std::string label) {
  std::vector<RecordEdit> edits;
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    RecordEdit e;
    e.label = label;
    e.element_id = source;
    e.record_kind = kind;
    // `element_id` names the record to start from and `new_record_id` the element that the result
    // is written under, so the source record stays in place.
    e.new_record_id = new_id;
    // An empty list reports no changed object, so the copy keeps the body of its source; the copy
    // test compares the two bodies byte for byte.
    e.edit_fn = [](const ClassTable&, DecodedRecord&) -> NumbersOrRefusal {
      return std::vector<std::uint64_t>{};
    };
    edits.push_back(std::move(e));
  }
  return edits;
}

// A strict delete is judged on the records as the commit writes them: edits
// of the same commit that detach every record referring to the element let
// it go; a referring record left as it was, or edited without losing the
// reference, keeps it refused and is named.
TEST(CommitDeletes, AStrictDeleteGoesOnceItsOwnCommitDetachesWhatReferredToIt) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.file);
  const auto records = all_records(*t.file, t.width);
  // The newest element that a few fully decoded records of other elements
  // refer to, found here by decoding every record.
  struct Referrer {
    std::pair<std::uint64_t, std::uint32_t> key;
    std::string name;  // "{class} {id}", as a refusal names it
  };
  std::uint64_t id = 0;
  std::vector<Referrer> referrers;
  std::vector<std::int64_t> ids = t.elements.ids;
  std::sort(ids.rbegin(), ids.rend());
  // The referrers are found by decoding, independently of the commit's own search, so that the
  // expected refusal text does not come from the code being tested.
  for (std::size_t i = 0; i < ids.size() && i < 200 && id == 0; ++i) {
    const auto wanted = static_cast<std::uint64_t>(ids[i]);
    std::vector<Referrer> found;
    bool undecoded = false;
    for (const auto& [key, body] : records) {
      if (key.first == wanted || body.size() < 2) continue;
      const DecodedRecord d = decode(*t.table, body);
      // A record that does not decode to its end might hold a reference that cannot be seen, and
      // the list of referrers would then be uncertain. The candidate is given up at once.
      if (!d.complete()) {
        undecoded = true;
        break;
      }
      if (!referenced_element_ids(*t.table, d, {wanted}).empty())
        found.push_back({key, fmt::format("{} {}", root_class_name(*t.table, body), key.first)});
    }
    // At least two referrers are needed so that leaving the last one still leaves one to detach.
    // The upper bound of five keeps the commits and the expected text small.
    if (undecoded || found.size() < 2 || found.size() > 5) continue;
    id = wanted;
    referrers = std::move(found);
  }
  ASSERT_NE(id, 0u) << "no element with a few referring records";
  // Edits number the record kinds from 0 while frames number them from kPlainFrameKind, so the
  // difference converts one into the other.
  const auto kind_of = [](std::uint32_t frame_kind) {
    return static_cast<std::uint8_t>(frame_kind - kPlainFrameKind);
  };
  // The delete with an edit of each referring record but the last `left`
  // ones; `detaching` false: the edits change nothing.
  const auto commit = [&](std::size_t left, bool detaching) {
    std::vector<RecordEdit> edits = element_delete_edits(id);
    // Written as a sum because `size() - left` on unsigned values would wrap if `left` were the
    // larger. With three referrers and `left` 1, the edits cover k = 0 and 1 and leave the third
    // record alone.
    for (std::size_t k = 0; k + left < referrers.size(); ++k) {
      const Referrer& r = referrers[k];
      RecordEdit e;
      // The frame kind is part of the label because two records of the same element can both refer
      // to the deleted one, and each edit needs a label of its own.
      e.label = fmt::format("clear {} {}", r.key.first, r.key.second);
      e.element_id = r.key.first;
      e.record_kind = kind_of(r.key.second);
      // The class name is the part of `name` before the first space, so "Dimension 99" gives
      // "Dimension". The other branch is converted to RecordEditFn so that the two have a common
      // type.
      e.edit_fn = detaching ? reference_cleanup_edit(r.name.substr(0, r.name.find(' ')), id,
                                                     r.key.first, false)
                            : RecordEditFn(no_change_edit);
      edits.push_back(std::move(e));
    }
    return commit_record_edits(*t.file, {.edits = std::move(edits), .strict_deletes = true});
  };
  // Builds the refusal text expected for the referrers from `from` on, such as "remaining
  // dependencies: Dimension 99, Sketch 120". The names follow the order of the record map, by id
  // and then by kind, and the commit must list them in that order.
  const auto names = [&](std::size_t from) {
    std::string list;
    for (std::size_t k = from; k < referrers.size(); ++k)
      list += (list.empty() ? "" : ", ") + referrers[k].name;
    return "remaining dependencies: " + list;
  };
  struct Case {
    const char* what;
    std::size_t left;
    bool detaching;
    std::string refusal;  // empty: the delete goes
  };
  const Case cases[] = {
      {"every referrer detached", 0, true, ""},
      {"the last referrer left", 1, true, names(referrers.size() - 1)},
      {"every referrer edited, none detached", 0, false, names(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto report = commit(c.left, c.detaching);
    ASSERT_TRUE(report.has_value()) << report.error().display();
    // For the case that succeeds, both sides are empty: no refusal is expected and `reason` finds
    // none.
    EXPECT_EQ(reason(*report, delete_label(id)), c.refusal);
    auto out = RvtFile::open_bytes(report->bytes);
    ASSERT_TRUE(out.has_value());
    auto table = read_element_table(*out);
    ASSERT_TRUE(table.has_value());
    // The element must still be listed exactly when a refusal was expected, so one comparison
    // covers both outcomes.
    EXPECT_EQ(std::ranges::find(table->ids, static_cast<std::int64_t>(id)) != table->ids.end(),
              !c.refusal.empty());
    if (!c.refusal.empty()) continue;
    // Nothing in the written project refers to the deleted element.
    for (const auto& [key, body] : all_records(*out, t.width)) {
      EXPECT_NE(key.first, id);
      if (body.size() < 2) continue;
      EXPECT_TRUE(referenced_element_ids(*t.table, decode(*t.table, body), {id}).empty())
          << key.first << " kind " << key.second;
    }
  }
}

// Copies the last listed element to the next free id, then checks the new table entry, the three
// new records and that the source is still there.
TEST(CommitNewRecords, ACopiedElementGetsTheNextIdInEveryKindAndTheTable) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.file);
  const auto next = next_free_element_id(t.elements);
  ASSERT_TRUE(next.has_value());
  const auto source = static_cast<std::uint64_t>(t.elements.ids.back());
  const auto new_id = static_cast<std::uint64_t>(*next);
  auto r = commit_record_edits(*t.file, {.edits = copy_edits(source, new_id, "copy")});
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // Three edits share the label, yet it is reported once. On failure the reason for the rejection
  // is printed.
  ASSERT_EQ(r->applied, std::vector<std::string>{"copy"}) << reason(*r, "copy");
  auto out = RvtFile::open_bytes(r->bytes);
  ASSERT_TRUE(out.has_value());
  auto table = read_element_table(*out);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->ids.back(), *next);
  EXPECT_EQ(element_table_greatest_id(*table), std::optional<std::int64_t>(*next));
  // The table's raw data is compared as well as its ids, so a rewrite that disturbed existing
  // entries would not pass.
  EXPECT_TRUE(element_table_only_appended(t.elements.data, table->data));
  const auto records = all_records(*out, t.width);
  const auto before = all_records(*t.file, t.width);
  for (std::uint32_t kind : {101u, 102u, 103u}) {
    ASSERT_EQ(records.count({new_id, kind}), 1u) << kind;
    // The copied body must equal the source's body in the input, since the edits changed nothing.
    // The new id appears only in the key the record is found under.
    EXPECT_EQ(records.find({new_id, kind})->second, before.find({source, kind})->second);
    EXPECT_EQ(records.count({source, kind}), 1u);
  }
}

// A caller that checks more of the new file takes what the commit's
// read-back proved instead of reading it again: the table's ids and each
// rewritten stream's payload, exactly as the new document holds them, and
// only when it asks.
TEST(CommitNewRecords, TheReadBackIsKeptWhenAskedAndIsTheNewDocuments) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.file);
  const auto next = next_free_element_id(t.elements);
  ASSERT_TRUE(next.has_value());
  const auto source = static_cast<std::uint64_t>(t.elements.ids.back());
  const auto new_id = static_cast<std::uint64_t>(*next);
  // The same commit without the option comes first. It shows that nothing is kept unasked, and its
  // bytes serve below to show that keeping the read-back does not alter the written file.
  auto plain = commit_record_edits(*t.file, {.edits = copy_edits(source, new_id, "copy")});
  ASSERT_TRUE(plain.has_value()) << plain.error().display();
  EXPECT_FALSE(plain->read_back.element_table_ids.has_value());
  EXPECT_TRUE(plain->read_back.payloads.empty());

  auto r = commit_record_edits(
      *t.file, {.edits = copy_edits(source, new_id, "copy"), .keep_read_back = true});
  ASSERT_TRUE(r.has_value()) << r.error().display();
  ASSERT_EQ(r->applied, std::vector<std::string>{"copy"}) << reason(*r, "copy");
  EXPECT_TRUE(r->bytes == plain->bytes);
  auto out = RvtFile::open_bytes(r->bytes);
  ASSERT_TRUE(out.has_value());
  auto table = read_element_table(*out);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(r->read_back.element_table_ids, std::optional(table->ids));
  ASSERT_FALSE(r->streams.empty());
  for (const std::string& name : r->streams) {
    const auto kept = r->read_back.payloads.find(name);
    ASSERT_NE(kept, r->read_back.payloads.end()) << name;
    auto stored = out->read_stream(name, std::uint64_t{1} << 30);
    ASSERT_TRUE(stored.has_value());
    // The stored stream still contains its checksum blocks while the kept payload does not, so
    // they are split off before comparing.
    EXPECT_TRUE(kept->second == split_checksum_blocks(*stored).payload) << name;
    const auto frames = r->read_back.frames.find(name);
    ASSERT_NE(frames, r->read_back.frames.end()) << name;
    EXPECT_GE(frames->second.size(), 3u) << "a frame for each new record at least";
    // The kept frames are keyed by their position in the frame index of the kept payload. The
    // index is rebuilt here and each frame inflated anew, which ties the position to the right
    // content.
    const auto index = partition_frames_of(kept->second);
    for (const auto& [fi, inflated] : frames->second) {
      ASSERT_LT(fi, index.frames.size());
      EXPECT_EQ(try_inflate_partition_frame(kept->second, index.frames[fi]),
                std::optional(inflated))
          << name << " frame " << fi;
    }
  }
  // The loop showed that each rewritten stream has a payload; equal sizes rule out payloads of
  // streams that were not rewritten.
  EXPECT_EQ(r->read_back.payloads.size(), r->streams.size());
}

// Three labels break three different rules in one commit, and each must get its own reason. As
// none is left to apply, the file must come back unchanged.
TEST(CommitNewRecords, NewIdsAreCheckedPerLabel) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.file);
  const auto greatest = element_table_greatest_id(t.elements);
  ASSERT_TRUE(greatest.has_value());
  const auto source = static_cast<std::uint64_t>(t.elements.ids.back());
  // Uses the greatest id itself, the boundary case: a new id has to be strictly above it.
  std::vector<RecordEdit> edits =
      copy_edits(source, static_cast<std::uint64_t>(*greatest), "reused");
  // 1 << 33 is 8589934592, beyond the range of 4 bytes. It is above the greatest id, so the
  // refusal must come from the width and not from the order.
  for (RecordEdit& e : copy_edits(source, std::uint64_t{1} << 33, "too wide"))
    edits.push_back(std::move(e));
  std::vector<RecordEdit> partial =
      copy_edits(source, static_cast<std::uint64_t>(*greatest) + 5, "partial");
  // Only the edit of kind 1 is taken over, so the new element would have no record of kinds 0 and
  // 2. Its id is otherwise acceptable, which leaves the missing records as the one reason to
  // refuse.
  edits.push_back(std::move(partial[1]));
  auto r = commit_record_edits(*t.file, {.edits = std::move(edits)});
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_TRUE(r->applied.empty());
  EXPECT_TRUE(r->bytes == t.bytes);
  EXPECT_EQ(
      reason(*r, "reused"),
      fmt::format("element id {} is not above the table's greatest id {}", *greatest, *greatest));
  EXPECT_EQ(reason(*r, "too wide"), fmt::format("element id {} does not fit the file's element ids",
                                                std::uint64_t{1} << 33));
  EXPECT_EQ(
      reason(*r, "partial"),
      fmt::format("new element {} needs its header, element and graphics records", *greatest + 5));
}

// A source the element table does not list (a family's own wall is one in
// the real projects) has no entry to copy: its copy is refused alone, and
// the other copy of the commit goes ahead.
TEST(CommitNewRecords, ACopyOfAnUnlistedSourceIsRefusedAlone) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.file);
  const auto next = next_free_element_id(t.elements);
  ASSERT_TRUE(next.has_value());
  const auto source = static_cast<std::uint64_t>(t.elements.ids.back());
  std::vector<RecordEdit> edits = copy_edits(source, static_cast<std::uint64_t>(*next), "copy");
  // The refused copy takes the id after the good one, so the two do not compete for an id and the
  // refusal can only come from the source.
  for (RecordEdit& e : copy_edits(99999991, static_cast<std::uint64_t>(*next) + 1, "ghost"))
    edits.push_back(std::move(e));
  auto r = commit_record_edits(*t.file, {.edits = std::move(edits)});
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(r->applied, std::vector<std::string>{"copy"});
  EXPECT_EQ(reason(*r, "ghost"),
            "source element 99999991 is not a model element (not in the element table)");
  auto out = RvtFile::open_bytes(r->bytes);
  ASSERT_TRUE(out.has_value());
  auto table = read_element_table(*out);
  ASSERT_TRUE(table.has_value());
  // The table ends at `next` and not at `next` + 1, so the refused copy left no entry behind.
  EXPECT_EQ(table->ids.back(), *next);
}

TEST(CommitDeletes, ElementsOutsideTheTableAreNoModelElements) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.file);
  auto r = commit_record_edits(*t.file, {.edits = element_delete_edits(99999991)});
  // An unknown element is a rejected label inside a successful report, not an error of the whole
  // commit.
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->rejected.size(), 1u);
  EXPECT_EQ(r->rejected[0].second, "not a model element (not in the element table)");
  EXPECT_TRUE(r->bytes == t.bytes);
}

// Values of the archive's model, built with the template's classes.
struct Values {
  const ClassTable& table;
  // Builds the nested shape of a reference: element_id(12) is an ElementId object whose m_id is an
  // Identifier object whose own m_id is the integer 12. The tags are looked up by name, so the
  // table must know both classes.
  ArchiveValue element_id(std::int64_t id) const {
    Object identifier;
    identifier.tag = *table.tag_of("Identifier");
    identifier.fields.push_back({std::make_shared<const std::string>("m_id"), av::Int{id}});
    Object wrapper;
    wrapper.tag = *table.tag_of("ElementId");
    wrapper.fields.push_back({std::make_shared<const std::string>("m_id"), identifier});
    return wrapper;
  }
};

TEST(ElementReferences, OnlyElementIdObjectsCountAndOnlyTheyAreDetached) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.table);
  const Values v{*t.table};
  constexpr std::int64_t kDeleted = 4711;
  constexpr std::int64_t kKept = 815;
  // A list of two references and a plain integer equal to the id, a
  // nested reference, and the id's value as a text and a float.
  ArchiveValue list = av::List{{v.element_id(kDeleted), v.element_id(kKept), av::Int{kDeleted}}};
  Object holder;
  holder.tag = *t.table->tag_of("ElementId");
  holder.fields.push_back({std::make_shared<const std::string>("m_list"), list});
  holder.fields.push_back({std::make_shared<const std::string>("m_ref"), v.element_id(kDeleted)});
  holder.fields.push_back({std::make_shared<const std::string>("m_text"), av::Str{"4711"}});
  holder.fields.push_back({std::make_shared<const std::string>("m_float"), av::F64{4711.0}});
  DecodedRecord record;
  record.objects.push_back({2, holder});
  // 4711 is referred to twice, in the list and in m_ref, but is reported once. The result is
  // ascending, and the 1 that was asked for is missing because nothing refers to it.
  EXPECT_EQ(referenced_element_ids(*t.table, record, {kDeleted, kKept, 1}),
            (std::vector<std::uint64_t>{kKept, kDeleted}));
  EXPECT_TRUE(referenced_element_ids(*t.table, record, {1, 2}).empty());

  // Detaching works on this copy of the object, so `record` itself keeps its references.
  ArchiveValue whole = record.objects[0].object;
  ASSERT_TRUE(detach_element_references(*t.table, whole, kDeleted));
  const auto& obj = *whole.get_if<av::Obj>();
  const auto& items = obj.field("m_list")->get_if<av::List>()->items;
  ASSERT_EQ(items.size(), 2u);  // the reference went, the plain integer stayed
  // With the first item removed, the kept reference moves from position 1 to 0 and the integer
  // from 2 to 1.
  EXPECT_EQ(element_id_of_value(items[0]), kKept);
  EXPECT_EQ(items[1], ArchiveValue(av::Int{kDeleted}));
  // A list can lose an item, but a single field has to stay, so its reference is set to -1
  // instead.
  EXPECT_EQ(element_id_of_value(*obj.field("m_ref")), -1);
  EXPECT_EQ(*obj.field("m_text"), ArchiveValue(av::Str{"4711"}));
  EXPECT_FALSE(detach_element_references(*t.table, whole, kDeleted));  // nothing left
}

TEST(ElementReferences, APartIsDividedFromTheElementItsDividedIdNames) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.table);
  const Values v{*t.table};
  // The small project has no parts: any class that is no element id will
  // do for the part's objects.
  const auto part_tag = t.table->tag_of("Identifier");
  ASSERT_TRUE(part_tag.has_value());
  const auto field = [](const char* name, ArchiveValue value) {
    return ObjectField{std::make_shared<const std::string>(name), std::move(value)};
  };
  struct Case {
    const char* what;
    FieldList fields;
    bool divided;
  };
  Object inner;
  inner.tag = *part_tag;
  inner.fields.push_back(field("m_dividedElemId", v.element_id(12)));
  // Each case is asked whether the part is divided from element 12. Both the field name and the id
  // have to match: 13 under the right name fails, and so does 12 under m_hostId. The second case
  // shows that the search also goes into objects within a list.
  const Case cases[] = {
      {"its own divided id", {field("m_dividedElemId", v.element_id(12))}, true},
      {"a divided id in a list of parts",
       {field("m_parts", av::List{{ArchiveValue(inner)}})},
       true},
      {"another element's", {field("m_dividedElemId", v.element_id(13))}, false},
      {"a reference that is no divided id", {field("m_hostId", v.element_id(12))}, false},
  };
  for (const Case& c : cases) {
    Object root;
    root.tag = *part_tag;
    root.fields = c.fields;
    DecodedRecord record;
    record.objects.push_back({2, root});
    EXPECT_EQ(divided_from(*t.table, record, 12), c.divided) << c.what;
  }
}

TEST(ElementReferences, TheCleanUpRefusesWhatItCannotDetach) {
  const Template& t = walls_tutorial();
  ASSERT_TRUE(t.table);
  const Values v{*t.table};
  Object root;
  root.tag = *t.table->tag_of("ElementId");
  root.fields.push_back({std::make_shared<const std::string>("m_ref"), v.element_id(12)});
  DecodedRecord record;
  record.objects.push_back({2, root});
  // The arguments are the class name and id used in a refusal ("Dimension 99"), with the deleted
  // id 12 between them, and a flag telling whether the record is deleted along with that element.
  auto cleanup = reference_cleanup_edit("Dimension", 12, 99, false);
  auto changed = cleanup(*t.table, record);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // The record has a single object, at position 0, and that is where the reference was detached.
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{0});
  // A record that did not decode to its end may hide a reference.
  record.stopped_at_blob = true;
  // The edit takes the record by reference and the first call already dealt with its one
  // reference, so this refusal rests on the incomplete decoding alone.
  auto refused = reference_cleanup_edit("Dimension", 12, 99, false)(*t.table, record);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Dimension 99 depends on it (delete or detach that first)");
  // A record deleted along with the element is left as it is.
  auto skipped = reference_cleanup_edit("Sketch", 12, 99, true)(*t.table, record);
  ASSERT_TRUE(skipped.has_value());
  EXPECT_TRUE(skipped->empty());
  EXPECT_TRUE(deleted_with_referenced_element("SketchPlane"));
  EXPECT_FALSE(deleted_with_referenced_element("Dimension"));
}

}  // namespace
}  // namespace quelmar
