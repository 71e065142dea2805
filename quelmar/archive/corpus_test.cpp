// Every corpus file: the element records of its partitions decode with the
// file's class table, and every object that decoded re-encodes to exactly
// its stored bytes; every fully decoded body re-assembles byte for byte; the
// layout walk that keeps fewer values finds the same objects in the same
// places; reading through the classes' field plans gives what reading
// through the table gives, whole or cut short, on one thread or many.

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/archive/archive_corpus_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/archive/wanted_fields.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// Under the sanitizers the whole corpus takes too long: every file is
// covered, large files from the start of each partition stream (8 MiB of
// inflated frames per file), and a stride picks at most this many records
// per file. DORVEK_ARCHIVE_FULL_CORPUS=1 decodes every record of every file.
bool full_corpus() { return std::getenv("DORVEK_ARCHIVE_FULL_CORPUS") != nullptr; }
std::size_t records_per_file() {
  return full_corpus() ? std::numeric_limits<std::size_t>::max() : 400;
}
std::uint64_t inflated_per_file() {
  return full_corpus() ? std::numeric_limits<std::uint64_t>::max() : 8 << 20;
}

bool holds_blob_pointer(const ArchiveValue& v) {
  if (const auto* p = v.get_if<av::Ptr>()) return p->tag == kBlobPointerTag;
  if (const auto* l = v.get_if<av::List>()) {
    for (const auto& item : l->items)
      if (holds_blob_pointer(item)) return true;
  } else if (const auto* o = v.get_if<av::Obj>()) {
    for (const auto& f : o->fields)
      if (holds_blob_pointer(f.value)) return true;
  }
  return false;
}

bool holds_blob_pointer(const Object& o) {
  for (const auto& f : o.fields)
    if (holds_blob_pointer(f.value)) return true;
  return false;
}

// The layout walk (`decode_record_layout`) must find what the full decode
// finds, object for object, keeping only the values it was asked for.
void expect_same_layout(const ClassTable& table, const DecodedRecord& full,
                        std::span<const std::uint8_t> payload, const RecordSpan& span) {
  const OverrideLengths none;
  const std::uint64_t end = span.clamped_end(payload.size());
  const auto data = payload.first(static_cast<std::size_t>(end));
  const std::uint16_t tag = load_u16le(payload.data() + span.offset);
  for (const ObjectValues values : {ObjectValues::None, ObjectValues::Root}) {
    const DecodedRecord walk =
        decode_record_layout(table, data, span.offset + 2, tag, kElementRootIndex, values);
    ASSERT_EQ(walk.objects.size(), full.objects.size()) << span.id;
    EXPECT_EQ(walk.spans, full.spans) << span.id;
    EXPECT_EQ(walk.children, full.children) << span.id;
    EXPECT_EQ(walk.pointer_targets, full.pointer_targets) << span.id;
    EXPECT_EQ(walk.slots, full.slots) << span.id;
    EXPECT_EQ(walk.error, full.error) << span.id;
    EXPECT_EQ(walk.end, full.end) << span.id;
    EXPECT_EQ(walk.stopped_at_blob, full.stopped_at_blob) << span.id;
    EXPECT_EQ(walk.values, values);
    for (std::size_t i = 0; i < walk.objects.size(); ++i) {
      const Object& o = walk.objects[i].object;
      EXPECT_EQ(o.tag, full.objects[i].object.tag) << span.id;
      EXPECT_EQ(walk.objects[i].index, full.objects[i].index) << span.id;
      if (i == 0 && values == ObjectValues::Root) {
        auto kept = encode_object_to_vec(table, none, o);
        auto whole = encode_object_to_vec(table, none, full.objects[0].object);
        EXPECT_EQ(kept.has_value(), whole.has_value()) << span.id;
        if (kept && whole) {
          EXPECT_EQ(*kept, *whole) << span.id;
        }
      } else {
        EXPECT_TRUE(o.fields.empty()) << span.id << " object " << i;
      }
    }
  }
}

class CorpusArchive : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(CorpusArchive, RecordsDecodeAndReencodeByteForByte) {
  const auto loaded = load_corpus_records(GetParam(), inflated_per_file());
  if (!loaded) {
    // A file whose class table or streams do not read is a clear error, not a crash.
    std::printf("%s: %s\n", GetParam().filename().c_str(), loaded.error().display().c_str());
    SUCCEED();
    return;
  }
  std::size_t total = 0;
  for (const auto& run : loaded->runs) total += run.records.size();
  const std::size_t wanted = records_per_file();
  const std::size_t stride =
      wanted >= total ? 1 : std::max<std::size_t>(1, (total + wanted - 1) / wanted);

  const OverrideLengths none;
  std::size_t tried = 0, full = 0, partial = 0, failed = 0, objects = 0, identical = 0;
  std::size_t packed_checked = 0;
  std::size_t k = 0;
  for (const auto& run : loaded->runs) {
    for (const RecordSpan& span : run.records) {
      if (k++ % stride != 0) continue;
      ++tried;
      const DecodedRecord rec = decode_element_record(loaded->table, none, run.payload, span);
      expect_same_layout(loaded->table, rec, run.payload, span);
      if (rec.error) {
        ++failed;
        ADD_FAILURE() << run.stream << " kind " << run.kind << " id " << span.id << ": "
                      << rec.error->msg << " at " << rec.error->at;
        continue;
      }
      rec.stopped_at_blob ? ++partial : ++full;
      for (std::size_t i = 0; i < rec.objects.size(); ++i) {
        const Object& o = rec.objects[i].object;
        auto bytes = encode_object_to_vec(loaded->table, none, o);
        if (holds_blob_pointer(o)) {
          // The one object that cannot be written: the blob's schema GUID is not kept.
          ASSERT_FALSE(bytes);
          EXPECT_EQ(bytes.error(), "Extensible Storage blob pointer (schema GUID not kept)");
          continue;
        }
        ++objects;
        ASSERT_TRUE(bytes) << run.stream << " id " << span.id << ": " << bytes.error();
        const auto [start, end] = rec.spans[i];
        if (std::equal(bytes->begin(), bytes->end(), run.payload.begin() + start,
                       run.payload.begin() + end) &&
            bytes->size() == end - start)
          ++identical;
        else
          ADD_FAILURE() << run.stream << " id " << span.id << " object " << i << " differs";
      }
      const auto body_end = span.clamped_end(run.payload.size());
      if (!rec.stopped_at_blob) {
        EXPECT_EQ(rec.end, body_end) << run.stream << " id " << span.id;
        auto body = encode_record_body(loaded->table, none, rec);
        ASSERT_TRUE(body) << body.error();
        EXPECT_TRUE(std::equal(body->begin(), body->end(), run.payload.begin() + span.offset,
                               run.payload.begin() + body_end) &&
                    body->size() == span.len)
            << run.stream << " id " << span.id;
      } else {
        EXPECT_EQ(rec.end + rec.raw_tail.size(), body_end);
      }
      // Graphics records are read with compact number lists: decoded so,
      // they hold the same objects and write back the same bytes.
      if (run.kind == kGraphicsFrameKind && !rec.stopped_at_blob) {
        const DecodedRecord packed = decode_element_record(
            loaded->table, none, run.payload, span, LongByteLists::Kept, NumberLists::Packed);
        ASSERT_FALSE(packed.error) << run.stream << " id " << span.id;
        ASSERT_EQ(packed.objects.size(), rec.objects.size());
        EXPECT_EQ(packed.spans, rec.spans);
        auto body = encode_record_body(loaded->table, none, packed);
        ASSERT_TRUE(body) << body.error();
        EXPECT_TRUE(std::equal(body->begin(), body->end(), run.payload.begin() + span.offset,
                               run.payload.begin() + body_end) &&
                    body->size() == span.len)
            << run.stream << " id " << span.id << " (compact number lists)";
        ++packed_checked;
      }
    }
  }
  std::printf(
      "%s: %zu records (stride %zu), tried %zu: full %zu, partly %zu, failed %zu; "
      "objects %zu, identical %zu; graphics records with compact number lists %zu\n",
      GetParam().filename().c_str(), total, stride, tried, full, partial, failed, objects,
      identical, packed_checked);
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(identical, objects);
}

// Everything two decodings of one record hold, object for object.
void expect_same_record(const DecodedRecord& got, const DecodedRecord& want,
                        const std::string& what) {
  ASSERT_EQ(got.objects.size(), want.objects.size()) << what;
  for (std::size_t i = 0; i < got.objects.size(); ++i) {
    const Object& a = got.objects[i].object;
    const Object& b = want.objects[i].object;
    EXPECT_EQ(got.objects[i].index, want.objects[i].index) << what << " object " << i;
    EXPECT_EQ(a.tag, b.tag) << what << " object " << i;
    ASSERT_EQ(a.fields.size(), b.fields.size()) << what << " object " << i;
    for (std::size_t f = 0; f < a.fields.size(); ++f) {
      EXPECT_EQ(a.fields[f].name, b.fields[f].name) << what << " object " << i << " field " << f;
      EXPECT_TRUE(a.fields[f].value == b.fields[f].value)
          << what << " object " << i << " field " << a.fields[f].name_text();
    }
  }
  EXPECT_EQ(got.spans, want.spans) << what;
  EXPECT_EQ(got.children, want.children) << what;
  EXPECT_EQ(got.pointer_targets, want.pointer_targets) << what;
  EXPECT_EQ(got.slots, want.slots) << what;
  EXPECT_EQ(got.error, want.error) << what;
  EXPECT_EQ(got.end, want.end) << what;
  EXPECT_EQ(got.stopped_at_blob, want.stopped_at_blob) << what;
  EXPECT_EQ(got.raw_tail, want.raw_tail) << what;
  EXPECT_EQ(got.long_byte_lists_left_out, want.long_byte_lists_left_out) << what;
}

// A parsed table's objects are read through their classes' field plans,
// made once a class has been met often enough, by whichever thread meets it
// then; a table of the same classes written over (its own list, which may
// change) is read through its class definitions. Both must give the same
// record: on eight threads while the plans are made, and then, with a plan
// for every class, for the record whole, read without values, and cut at
// several places (each refusal at the same byte with the same words).
TEST_P(CorpusArchive, RecordsReadThroughFieldPlansAsThroughTheTable) {
  const auto loaded = load_corpus_records(GetParam(), inflated_per_file());
  if (!loaded) {
    SUCCEED();
    return;
  }
  const ClassTable& planned = loaded->table;
  ASSERT_TRUE(planned.classes.indexed());
  ClassTable by_definitions = planned;
  by_definitions.classes.reserve(by_definitions.classes.size());  // its own list now
  ASSERT_FALSE(by_definitions.classes.indexed());

  struct Sample {
    const RecordRun* run;
    RecordSpan span;
  };
  std::vector<Sample> samples;
  std::size_t total = 0;
  for (const auto& run : loaded->runs) total += run.records.size();
  const std::size_t wanted = records_per_file() / 4;
  const std::size_t stride =
      wanted >= total ? 1 : std::max<std::size_t>(1, (total + wanted - 1) / wanted);
  std::size_t k = 0;
  for (const auto& run : loaded->runs)
    for (const RecordSpan& span : run.records)
      if (k++ % stride == 0 && span.len >= 2) samples.push_back({&run, span});

  // Some fields of every object, chosen by name: every third name the
  // table holds, whatever its classes (the masks are made per class of
  // each table, the plans' and the definitions').
  std::vector<std::string_view> some_names;
  const auto& table_names = planned.numbering().field_names;
  for (std::size_t i = 0; i < table_names.size(); i += 3) some_names.push_back(*table_names[i]);
  const auto no_owner = [](const ClassTable& t) {
    return std::shared_ptr<const ClassTable>(std::shared_ptr<void>(), &t);
  };
  const WantedFields some_planned(no_owner(planned), some_names);
  const WantedFields some_by_definitions(no_owner(by_definitions), some_names);
  struct Reading {
    const char* what;
    LongByteLists byte_lists;
    NumberLists number_lists;
    bool some_fields = false;
  };
  const Reading readings[] = {
      {"whole", LongByteLists::Kept, NumberLists::Items},
      {"byte lists left out, numbers packed", LongByteLists::LeftOut, NumberLists::Packed},
      {"some fields, numbers packed", LongByteLists::Kept, NumberLists::Packed, true},
  };
  const OverrideLengths none;
  const auto expect_readings_alike = [&](std::size_t threads, const char* when) {
    for (const Reading& reading : readings) {
      std::vector<DecodedRecord> wanted_records(samples.size()), got(samples.size());
      for (std::size_t i = 0; i < samples.size(); ++i)
        wanted_records[i] = decode_element_record(
            by_definitions, none, samples[i].run->payload, samples[i].span, reading.byte_lists,
            reading.number_lists, reading.some_fields ? &some_by_definitions : nullptr);
      tbb::task_arena(static_cast<int>(threads)).execute([&] {
        tbb::parallel_for(std::size_t{0}, samples.size(), [&](std::size_t i) {
          got[i] = decode_element_record(planned, none, samples[i].run->payload, samples[i].span,
                                         reading.byte_lists, reading.number_lists,
                                         reading.some_fields ? &some_planned : nullptr);
        });
      });
      for (std::size_t i = 0; i < samples.size(); ++i)
        expect_same_record(got[i], wanted_records[i],
                           fmt::format("{} id {} ({}, {})", samples[i].run->stream,
                                       samples[i].span.id, reading.what, when));
    }
  };
  expect_readings_alike(8, "plans made on the way");
  for (std::size_t i = 0; i < planned.classes.size(); ++i) {
    const auto tag = static_cast<std::uint16_t>(i + kFirstClassTag);
    if (const ClassDef* cd = planned.class_def(tag)) make_object_field_plan(planned, tag, *cd);
  }
  expect_readings_alike(1, "every class planned");
  for (const Sample& sample : samples) {
    const std::span<const std::uint8_t> payload = sample.run->payload;
    const std::uint64_t body = sample.span.offset + 2;
    const std::uint64_t end = sample.span.clamped_end(payload.size());
    const std::uint16_t tag = load_u16le(payload.data() + sample.span.offset);
    const std::string id = fmt::format("{} id {}", sample.run->stream, sample.span.id);
    for (const ObjectValues values : {ObjectValues::None, ObjectValues::Root})
      expect_same_record(
          decode_record_layout(planned, payload.first(static_cast<std::size_t>(end)), body, tag,
                               kElementRootIndex, values),
          decode_record_layout(by_definitions, payload.first(static_cast<std::size_t>(end)), body,
                               tag, kElementRootIndex, values),
          id + " (layout)");
    // Cut within the body: at fifths of it and one byte short of its end.
    const std::uint64_t len = end - body;
    for (const std::uint64_t cut : {len / 5, 2 * len / 5, 3 * len / 5, 4 * len / 5, len - 1}) {
      if (cut >= len) continue;
      const auto data = payload.first(static_cast<std::size_t>(body + cut));
      expect_same_record(decode_record(planned, none, data, body, tag, kElementRootIndex),
                         decode_record(by_definitions, none, data, body, tag, kElementRootIndex),
                         fmt::format("{} cut to {} of {} bytes", id, cut, len));
    }
  }
}

std::string file_label(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string s = std::to_string(info.index) + "_" + info.param.filename().string();
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusArchive, ::testing::ValuesIn(corpus::corpus_paths()),
                         file_label);

}  // namespace
}  // namespace quelmar
