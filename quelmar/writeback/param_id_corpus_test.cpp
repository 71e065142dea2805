// Parameter writes and id renewal on real projects (copies in memory, a few
// files of 2019 to 2026): stored parameter-set records re-encode to their
// stored bytes, a value set created on a real record reads back, a value
// edit commits through the write-back engine and reads back, an integer too
// wide for its field is refused instead of cut, and a copy of a real element
// under the next free id enters the element table with every reference to
// the old id renewed.

#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/id_renewal.hpp"
#include "quelmar/writeback/parameter_set_edit.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Key = std::pair<std::uint64_t, std::uint32_t>;  // (element id, frame kind)

// One file per release group, small to mid-sized: 32-bit ids up to 2023,
// 64-bit ids from 2024.
const char* const kFiles[] = {"2019_walls-tutorial.rvt", "2021_Project2021.rvt",
                              "2023_unwrapElement.rvt", "2024_DeleteWalls2024.rvt",
                              "2026_empty_doc_2026.rvt"};

DecodedRecord decode_body(const ClassTable& table, std::span<const std::uint8_t> body) {
  return decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
}

std::span<const std::uint8_t> body_of(const writeback_testing::ElementRun& run,
                                      const RecordSpan& span) {
  return std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
}

// The stored bodies of the wanted records, frame by frame (the records these
// tests pick lie inside one frame).
std::map<Key, Bytes> record_bodies(const RvtFile& file, unsigned id_width,
                                   const std::set<Key>& wanted) {
  std::map<Key, Bytes> out;
  std::set<std::uint32_t> kinds;
  for (const Key& k : wanted) kinds.insert(k.second);
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/")) continue;
    auto payload = file.read_stream_payload(name, file.limits().max_stream_bytes);
    if (!payload) continue;
    for (const PartitionFrame& frame : partition_frames_of(*payload).frames) {
      if (!kinds.contains(frame.frame_kind)) continue;
      auto bytes = try_inflate_partition_frame(*payload, frame);
      if (!bytes) continue;
      const bool plain = frame.frame_kind == kPlainFrameKind;
      for (const RecordSpan& r :
           plain ? scan_plain_records(*bytes, id_width) : scan_tagged_records(*bytes, id_width)) {
        const Key key{r.id, frame.frame_kind};
        if (!wanted.contains(key) || (!plain && !record_checksum_matches(*bytes, r))) continue;
        out.emplace(key, Bytes(bytes->begin() + static_cast<std::ptrdiff_t>(r.offset),
                               bytes->begin() + static_cast<std::ptrdiff_t>(r.offset + r.len)));
      }
    }
  }
  return out;
}

const Object* value_set_of(const DecodedRecord& r, std::string_view field) {
  const auto targets = r.field_pointer_targets(0, field);
  return targets.empty() ? nullptr : &r.objects[targets.front()].object;
}

std::optional<ArchiveValue> param_value(const Object& set, std::int64_t param) {
  const ArchiveValue* list = set.field("m_paramSet");
  if (!list || !list->is<av::List>()) return std::nullopt;
  for (const ArchiveValue& e : list->get_if<av::List>()->items)
    if (parameter_entry_param_id(e) == param) return *e.get_if<av::Obj>()->field("m_value");
  return std::nullopt;
}

RecordEdit parameter_edit(std::string label, std::uint64_t element, std::string_view field,
                          ParameterWrite write) {
  RecordEdit e;
  e.label = std::move(label);
  e.element_id = element;
  e.record_kind = 1;
  e.edit_fn = [field = std::string(field), write](const ClassTable& t,
                                                  DecodedRecord& r) -> NumbersOrRefusal {
    return parameter_set_archive_edit(t, r, field, write);
  };
  return e;
}

struct Opened {
  Bytes bytes;
  std::optional<RvtFile> file;
  std::shared_ptr<const ClassTable> table;
  writeback_testing::SampleRecords sample;
};

std::unique_ptr<Opened> open_corpus_file(const char* name) {
  auto out = std::make_unique<Opened>();
  out->bytes = writeback_testing::read_file(corpus::corpus_file(name));
  EXPECT_FALSE(out->bytes.empty()) << "cannot read " << corpus::corpus_file(name);
  if (out->bytes.empty()) return nullptr;
  auto file = RvtFile::open_bytes(out->bytes);
  EXPECT_TRUE(file.has_value()) << name;
  if (!file) return nullptr;
  out->file.emplace(std::move(*file));
  auto table = quelmar::class_table(*out->file);
  EXPECT_TRUE(table.has_value());
  if (!table) return nullptr;
  out->table = *table;
  auto sample = writeback_testing::sample_element_records(*out->file, 1u << 20, out->table);
  EXPECT_TRUE(sample.has_value());
  if (!sample) return nullptr;
  out->sample = std::move(*sample);
  return out;
}

class ParamIdCorpus : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    opened_ = open_corpus_file(GetParam());
    ASSERT_TRUE(opened_) << GetParam();
  }
  const ClassTable& table() const { return *opened_->table; }
  std::unique_ptr<Opened> opened_;
};

// Every fully decoded element record written anew through the parameter
// archive's whole-record encoder gives its stored body back: the numbering
// of the rewrite is the one Revit stored.
TEST_P(ParamIdCorpus, StoredRecordsReencodeToTheirStoredBodies) {
  std::size_t checked = 0;
  for (const auto& run : opened_->sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (checked >= 3000 || !record_checksum_matches(run.payload, span)) continue;
      const auto body = body_of(run, span);
      const DecodedRecord d = decode_body(table(), body);
      if (!d.complete() || d.end != body.size()) continue;
      auto again = reencode_parameter_archive(table(), d);
      ASSERT_TRUE(again.has_value()) << "record " << span.id << ": " << again.error();
      ASSERT_TRUE(std::equal(again->begin(), again->end(), body.begin(), body.end()))
          << "record " << span.id;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100u);
}

// A text written to real records whose text value set is null: the set is
// created, the record re-encoded whole, and it decodes back with one more
// object holding the value.
TEST_P(ParamIdCorpus, ValueSetCreatedOnARealRecordReadsBack) {
  if (!table().tag_of("ParamValueSetAString")) GTEST_SKIP() << "no text value sets";
  std::size_t created = 0;
  for (const auto& run : opened_->sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (created >= 5 || !record_checksum_matches(run.payload, span)) continue;
      const auto body = body_of(run, span);
      DecodedRecord d = decode_body(table(), body);
      if (!d.complete() || d.end != body.size()) continue;
      const ArchiveValue* field = d.objects[0].object.field("m_pParamValueSetAString");
      if (!field || !field->is<av::Null>()) continue;
      const std::size_t before = d.objects.size();
      const ParameterWrite write{ParamWriteValue(std::string("Марка 7")), span.id, -1001203};
      auto changed = parameter_set_archive_edit(table(), d, "m_pParamValueSetAString", write);
      ASSERT_TRUE(changed.has_value()) << "record " << span.id << ": " << changed.error();
      auto rewritten = reencode_parameter_archive(table(), d);
      ASSERT_TRUE(rewritten.has_value()) << "record " << span.id << ": " << rewritten.error();
      const DecodedRecord back = decode_body(table(), *rewritten);
      ASSERT_TRUE(back.complete()) << "record " << span.id;
      EXPECT_EQ(back.objects.size(), before + 1);
      const Object* set = value_set_of(back, "m_pParamValueSetAString");
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(param_value(*set, -1001203), ArchiveValue(av::Str{"Марка 7"}));
      ++created;
    }
  }
  EXPECT_GT(created, 0u);
}

struct ValueSetHit {
  std::uint64_t id = 0;
  std::int64_t param = 0;
  ArchiveValue value;
  std::size_t entries = 0;
};

// A record (inside one frame) whose root's value set of `field` holds an
// entry with a value of the given kind.
template <class Kind>
std::optional<ValueSetHit> find_value_set(const Opened& o, std::string_view field) {
  for (const auto& run : o.sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (!record_checksum_matches(run.payload, span) ||
          !run.within_one_frame(span, o.sample.id_width))
        continue;
      const DecodedRecord d = decode_body(*o.table, body_of(run, span));
      if (!d.complete()) continue;
      const Object* set = value_set_of(d, field);
      const ArchiveValue* list = set ? set->field("m_paramSet") : nullptr;
      if (!list || !list->is<av::List>()) continue;
      const auto& items = list->get_if<av::List>()->items;
      for (const ArchiveValue& e : items) {
        const auto param = parameter_entry_param_id(e);
        const ArchiveValue* v = e.is<av::Obj>() ? e.get_if<av::Obj>()->field("m_value") : nullptr;
        if (param && v && v->is<Kind>()) return ValueSetHit{span.id, *param, *v, items.size()};
      }
    }
  }
  return std::nullopt;
}

// A record other than `except` (inside one frame) whose text value set is
// null.
std::optional<std::uint64_t> find_null_text_set(const Opened& o, std::uint64_t except) {
  for (const auto& run : o.sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (span.id == except || !record_checksum_matches(run.payload, span) ||
          !run.within_one_frame(span, o.sample.id_width))
        continue;
      const DecodedRecord d = decode_body(*o.table, body_of(run, span));
      if (!d.complete()) continue;
      const ArchiveValue* field = d.objects[0].object.field("m_pParamValueSetAString");
      if (field && field->is<av::Null>()) return span.id;
    }
  }
  return std::nullopt;
}

// Two labels on one real record: a stored double changed, and a parameter
// the element did not have added from the set's first entry; a third on
// another record creates its text value set. All commit and read back from
// the new bytes.
TEST_P(ParamIdCorpus, ParameterValueEditCommitsAndReadsBack) {
  const auto hit = find_value_set<av::F64>(*opened_, "m_pParamValueSetDouble");
  if (!hit) GTEST_SKIP() << "no double value set in the sampled records";
  const double updated = hit->value.get_if<av::F64>()->value + 0.5;
  const std::int64_t added = -999'001;  // no built-in parameter has this id
  std::vector<RecordEdit> edits;
  const std::string change =
      fmt::format("element {} parameter {} = Double({})", hit->id, hit->param, updated);
  const std::string add = fmt::format("element {} parameter {} = Double(0.25)", hit->id, added);
  edits.push_back(parameter_edit(change, hit->id, "m_pParamValueSetDouble",
                                 {ParamWriteValue(updated), hit->id, hit->param}));
  edits.push_back(parameter_edit(add, hit->id, "m_pParamValueSetDouble",
                                 {ParamWriteValue(0.25), hit->id, added}));
  // A third label on another record creates its text value set.
  const auto null_set = find_null_text_set(*opened_, hit->id);
  ASSERT_TRUE(null_set) << "no record with a null text value set";
  std::vector<std::string> labels{change, add};
  {
    labels.push_back(fmt::format("element {} parameter -1001203 = Text(\"Марка 7\")", *null_set));
    edits.push_back(parameter_edit(labels.back(), *null_set, "m_pParamValueSetAString",
                                   {ParamWriteValue(std::string("Марка 7")), *null_set, -1001203}));
  }
  auto report = apply_record_edits_with_ids(opened_->bytes, std::move(edits), {});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  EXPECT_TRUE(report->rejected.empty())
      << report->rejected.front().first << ": " << report->rejected.front().second;
  EXPECT_EQ(report->applied, labels);
  EXPECT_EQ(report->streams.size(), 1u);

  auto out = RvtFile::open_bytes(report->bytes);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const auto bodies = record_bodies(*out, opened_->sample.id_width, {{hit->id, kElementFrameKind}});
  ASSERT_EQ(bodies.size(), 1u);
  const DecodedRecord back = decode_body(table(), bodies.begin()->second);
  ASSERT_TRUE(back.complete());
  const Object* set = value_set_of(back, "m_pParamValueSetDouble");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(param_value(*set, hit->param), ArchiveValue(av::F64{updated}));
  EXPECT_EQ(param_value(*set, added), ArchiveValue(av::F64{0.25}));
  EXPECT_EQ(set->field("m_paramSet")->get_if<av::List>()->items.size(), hit->entries + 1);
  {
    const auto created =
        record_bodies(*out, opened_->sample.id_width, {{*null_set, kElementFrameKind}});
    ASSERT_EQ(created.size(), 1u);
    const DecodedRecord with_set = decode_body(table(), created.begin()->second);
    ASSERT_TRUE(with_set.complete());
    const Object* text_set = value_set_of(with_set, "m_pParamValueSetAString");
    ASSERT_NE(text_set, nullptr);
    EXPECT_EQ(param_value(*text_set, -1001203), ArchiveValue(av::Str{"Марка 7"}));
  }
  // The whole output still reads: every sampled record decodes as before.
  auto resampled = writeback_testing::sample_element_records(*out, 1u << 20, opened_->table);
  ASSERT_TRUE(resampled.has_value());
  std::size_t before = 0, after = 0;
  for (const auto& run : opened_->sample.runs)
    for (const RecordSpan& s : run.records)
      before += decode_body(table(), body_of(run, s)).complete();
  for (const auto& run : resampled->runs)
    for (const RecordSpan& s : run.records)
      after += decode_body(table(), body_of(run, s)).complete();
  EXPECT_EQ(after, before);
}

// An integer beyond its stored field's width rejects the label: nothing is
// cut to fit, and the project bytes come back unchanged.
TEST_P(ParamIdCorpus, IntegerTooWideForItsFieldIsRefused) {
  const auto hit = find_value_set<av::Int>(*opened_, "m_pParamValueSetInt");
  if (!hit) GTEST_SKIP() << "no integer value set in the sampled records";
  std::vector<RecordEdit> edits;
  edits.push_back(parameter_edit("too wide", hit->id, "m_pParamValueSetInt",
                                 {ParamWriteValue(std::int64_t{1} << 40), hit->id, hit->param}));
  auto report = apply_record_edits_with_ids(opened_->bytes, std::move(edits), {});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  ASSERT_EQ(report->rejected.size(), 1u);
  EXPECT_NE(report->rejected[0].second.find("out of range for a signed 32-bit field"),
            std::string::npos)
      << report->rejected[0].second;
  EXPECT_TRUE(report->applied.empty());
  EXPECT_TRUE(report->bytes == opened_->bytes);
}

// A real element copied under the next free id: header, element and
// graphics record inserted, every renewable id field of the copies renewed,
// the old id nowhere left in them, the originals unchanged, and the element
// table listing the new id as its greatest.
TEST_P(ParamIdCorpus, IdRenewalOfARealElementCommits) {
  const unsigned width = opened_->sample.id_width;
  auto next = next_free_element_id(*opened_->file);
  ASSERT_TRUE(next.has_value()) << next.error().display();
  const auto new_id = static_cast<std::uint64_t>(*next);

  // Candidates: live project elements of the sample, inside one frame.
  std::vector<std::uint64_t> candidates;
  for (const auto& run : opened_->sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (candidates.size() >= 40) break;
      if (span.id == 0 || !record_checksum_matches(run.payload, span) ||
          !run.within_one_frame(span, width))
        continue;
      const DecodedRecord d = decode_body(table(), body_of(run, span));
      const ArchiveValue* id = d.complete() ? d.objects[0].object.field("m_id") : nullptr;
      if (id && element_id_of_value(*id) == static_cast<std::int64_t>(span.id))
        candidates.push_back(span.id);
    }
  }
  std::set<Key> wanted;
  for (std::uint64_t id : candidates)
    for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
      wanted.insert({id, kind});
  const auto stored = record_bodies(*opened_->file, width, wanted);

  // The first candidate whose three records all renew.
  const auto renews = [&](std::uint64_t id, std::uint32_t kind) {
    const auto it = stored.find({id, kind});
    if (it == stored.end()) return false;
    DecodedRecord d = decode_body(table(), it->second);
    return d.complete() &&
           renew_ids_in_copied_objects(table(), d.objects, static_cast<std::int64_t>(id),
                                       static_cast<std::int64_t>(new_id))
               .has_value();
  };
  std::optional<std::uint64_t> chosen;
  for (std::uint64_t id : candidates) {
    if (renews(id, kPlainFrameKind) && renews(id, kElementFrameKind) &&
        renews(id, kGraphicsFrameKind)) {
      chosen = id;
      break;
    }
  }
  ASSERT_TRUE(chosen) << "no element of the sample renews";
  const std::uint64_t old_id = *chosen;

  const std::string label = fmt::format("copy element {} as {}", old_id, new_id);
  std::vector<RecordEdit> edits;
  for (std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
    RecordEdit e;
    e.label = label;
    e.element_id = old_id;
    e.new_record_id = new_id;
    e.record_kind = kind;
    e.edit_fn = [old_id, new_id](const ClassTable& t, DecodedRecord& r) -> NumbersOrRefusal {
      return renew_ids_in_copied_objects(t, r.objects, static_cast<std::int64_t>(old_id),
                                         static_cast<std::int64_t>(new_id));
    };
    edits.push_back(std::move(e));
  }
  auto report = apply_record_edits_with_ids(opened_->bytes, std::move(edits), {});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  ASSERT_TRUE(report->rejected.empty())
      << report->rejected.front().first << ": " << report->rejected.front().second;
  EXPECT_EQ(report->applied, std::vector<std::string>{label});

  auto out = RvtFile::open_bytes(report->bytes);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  auto out_table = quelmar::class_table(*out);
  ASSERT_TRUE(out_table.has_value());
  auto elements = read_element_table(*out);
  ASSERT_TRUE(elements.has_value()) << elements.error().display();
  EXPECT_NE(
      std::find(elements->ids.begin(), elements->ids.end(), static_cast<std::int64_t>(new_id)),
      elements->ids.end());
  EXPECT_EQ(element_table_greatest_id(*elements), static_cast<std::int64_t>(new_id));
  auto after_next = next_free_element_id(*out);
  ASSERT_TRUE(after_next.has_value());
  EXPECT_EQ(*after_next, static_cast<std::int64_t>(new_id + 1));

  std::set<Key> keys;
  for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    keys.insert({old_id, kind});
    keys.insert({new_id, kind});
  }
  const auto written = record_bodies(*out, width, keys);
  for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(written.contains({old_id, kind}));
    ASSERT_TRUE(written.contains({new_id, kind}));
    EXPECT_EQ(written.at({old_id, kind}), stored.at({old_id, kind}));
    const DecodedRecord copy = decode_body(**out_table, written.at({new_id, kind}));
    ASSERT_TRUE(copy.complete());
    for (const ObjectEntry& e : copy.objects) {
      for (const ObjectField& f : e.object.fields)
        EXPECT_FALSE(contains_int(f.value, static_cast<std::int64_t>(old_id))) << f.name_text();
    }
    if (kind == kElementFrameKind) {
      EXPECT_EQ(element_id_of_value(*copy.objects[0].object.field("m_id")),
                static_cast<std::int64_t>(new_id));
    }
  }
}

class EveryFileParamArchive : public ::testing::TestWithParam<std::string> {};

// On every real file, the first few hundred fully decoded element records:
// the whole-record rewrite gives the stored body, and renewing the record's
// own id in a copy either renews it or refuses with the renewal's text.
TEST_P(EveryFileParamArchive, RecordsReencodeAndRenew) {
  const Bytes bytes = writeback_testing::read_file(corpus::corpus_file(GetParam()));
  ASSERT_FALSE(bytes.empty());
  auto file = RvtFile::open_bytes(bytes);
  if (!file) GTEST_SKIP() << file.error().display();
  auto sample = writeback_testing::sample_element_records(*file, 64u << 10);
  if (!sample) GTEST_SKIP() << sample.error().display();
  const ClassTable& table = *sample->table;
  std::size_t checked = 0;
  for (const auto& run : sample->runs) {
    for (const RecordSpan& span : run.records) {
      if (checked >= 150 || !record_checksum_matches(run.payload, span)) continue;
      const auto body = body_of(run, span);
      DecodedRecord d = decode_body(table, body);
      if (!d.complete() || d.end != body.size()) continue;
      auto again = reencode_parameter_archive(table, d);
      ASSERT_TRUE(again.has_value()) << "record " << span.id << ": " << again.error();
      ASSERT_TRUE(std::equal(again->begin(), again->end(), body.begin(), body.end()))
          << "record " << span.id;
      auto renewed =
          renew_ids_in_copied_objects(table, d.objects, static_cast<std::int64_t>(span.id),
                                      static_cast<std::int64_t>(span.id) + 1'000'000);
      if (!renewed) {
        EXPECT_EQ(renewed.error(), "the element id appears in a place the copy cannot renew");
      }
      ++checked;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, EveryFileParamArchive, ::testing::ValuesIn(corpus::corpus_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = fmt::format("{}_{}", info.index, info.param);
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

INSTANTIATE_TEST_SUITE_P(Files, ParamIdCorpus, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = fmt::format("{}_{}", info.index, info.param);
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace quelmar
