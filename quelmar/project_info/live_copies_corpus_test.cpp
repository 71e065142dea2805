// Every element a corpus file stores in more than one partition is found
// (the partitions' element counts never skip the scan wrongly); the
// element table's last-modification words that settle its current copy are
// those the table's own archive names "m_lastModificationDate", and where
// the file dates the partitions, the chosen copy's partition is never older
// than another copy's.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/copy_contents.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_number.hpp"
#include "quelmar/project_info/document_globals.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// The table's archive read independently of the entry words.
std::map<std::int64_t, std::int64_t> decoded_last_modified(const RvtFile& file) {
  std::map<std::int64_t, std::int64_t> out;
  auto classes = class_table(file);
  if (!classes) return out;
  const auto table = read_global_object(file, **classes, "Global/ElemTable", "ElemTable");
  if (!table || !table->root()) return out;
  const ArchiveValue* elements = table->root()->field("m_elemArr");
  const auto* list = elements ? elements->get_if<av::List>() : nullptr;
  if (!list) return out;
  for (const ArchiveValue& item : list->items) {
    const Object* element = item.get_if<av::Obj>();
    const ArchiveValue* history = element ? element->field("m_history") : nullptr;
    const Object* h = history ? history->get_if<av::Obj>() : nullptr;
    const auto id = element ? field_element_id(*element, "m_id") : std::nullopt;
    const auto modified = h ? field_element_id(*h, "m_lastModificationDate") : std::nullopt;
    if (id && modified) out.emplace(*id, *modified);
  }
  return out;
}

class LiveCopiesCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(LiveCopiesCorpus, TheChosenCopyIsTheNewestTheFileShows) {
  const std::string& name = GetParam();
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  if (!file) GTEST_SKIP() << file.error().display();
  auto locations = record_locations(*file);
  if (!locations) GTEST_SKIP() << locations.error().display();
  auto live = live_copies(*file);
  ASSERT_TRUE(live.has_value()) << live.error().display();
  auto table = read_element_table(*file);
  if (!table) {
    EXPECT_TRUE((*live)->records.empty()) << name;
    return;
  }
  const auto words = element_last_modified(*table);
  // The partitions' stored element counts never hide a copy: the copies are
  // those of the whole search, times and contents.
  std::vector<std::uint64_t> twice;
  for (const RecordLocation& r : (*locations)->records) twice.push_back(r.id);
  const auto same = elements_with_identical_copies(*file, **locations, twice);
  EXPECT_EQ((*live)->records, find_live_copies(**locations, words, same).records) << name;
  if ((*live)->records.empty()) return;

  const auto decoded = decoded_last_modified(*file);
  // Where the archive decodes, every entry word is its value.
  std::size_t compared = 0;
  for (const auto& [id, modified] : decoded) {
    const auto word = words.find(id);
    if (word == words.end()) continue;
    EXPECT_EQ(word->second, modified) << name << ": element " << id;
    ++compared;
  }

  // How late each partition was written, by its own elements.
  const RecordLocations& at = **locations;
  std::map<std::uint64_t, std::set<std::uint32_t>> streams_of;
  for (const RecordLocation& r : at.records) streams_of[r.id].insert(r.stream);
  std::map<std::uint32_t, std::int64_t> newest;
  for (const auto& [id, streams] : streams_of)
    if (streams.size() == 1)
      if (const auto w = words.find(static_cast<std::int64_t>(id)); w != words.end())
        newest[*streams.begin()] = std::max(newest[*streams.begin()], w->second);

  std::set<std::uint64_t> settled, unsettled;
  for (const StoredCopies& copies : (*live)->records) {
    (copies.settled ? settled : unsettled).insert(copies.id);
    if (copies.frame_kind != kElementFrameKind) continue;
    const auto& streams = streams_of.at(copies.id);
    std::optional<std::int64_t> greatest;
    for (std::uint32_t s : streams)
      greatest = std::max(greatest.value_or(INT64_MIN),
                          partition_number_of(at.streams[s].name).value_or(INT64_MIN));
    if (copies.settled) {
      EXPECT_EQ(partition_number_of(at.streams[copies.live_stream].name), greatest)
          << name << ": element " << copies.id;
    }
    // No copy lies in a partition the file dates later than the chosen one.
    const auto chosen = newest.find(copies.live_stream);
    for (std::uint32_t s : streams) {
      const auto other = newest.find(s);
      if (s == copies.live_stream || chosen == newest.end() || other == newest.end()) continue;
      EXPECT_LE(other->second, chosen->second)
          << name << ": element " << copies.id << " in " << at.streams[s].name;
    }
  }
  for (std::uint64_t id : settled) unsettled.erase(id);
  std::printf(
      "%s: %zu elements stored more than once, %zu settled, %zu refused for edits; %zu "
      "table words checked\n",
      name.c_str(), settled.size() + unsettled.size(), settled.size(), unsettled.size(), compared);
}

// What a reader is handed without the settledness judged (as an open asks
// first) leaves out the copies the judged answer leaves out, record by
// record of the whole locations, and reads each element from the stream the
// judged answer chooses (or the one stream that holds it); once judged,
// readers of the same open file take the judged answer itself.
TEST_P(LiveCopiesCorpus, ReadersTakeTheCopyTheJudgedAnswerChooses) {
  const std::string& name = GetParam();
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file(name));
  auto read = RvtFile::open_bytes(bytes);
  auto edited = RvtFile::open_bytes(bytes);
  if (!read || !edited) GTEST_SKIP() << "does not open";
  auto current = current_copies(*read);
  auto judged = live_copies(*edited);
  ASSERT_EQ(current.has_value(), judged.has_value()) << name;
  if (!judged) return;
  EXPECT_EQ((*current)->settledness_judged, (*current)->records.empty()) << name;
  EXPECT_TRUE((*judged)->settledness_judged) << name;
  auto locations = record_locations(*edited);
  ASSERT_TRUE(locations.has_value()) << name;
  const auto& at = (*locations)->records;
  for (std::size_t i = 0; i < at.size();) {
    std::size_t j = i;
    std::set<std::string> holders;
    for (; j < at.size() && at[j].id == at[i].id && at[j].frame_kind == at[i].frame_kind; ++j)
      holders.insert((*locations)->streams[at[j].stream].name);
    const std::uint64_t id = at[i].id;
    const std::uint32_t kind = at[i].frame_kind;
    for (const std::string& stream : holders)
      EXPECT_EQ((*current)->older_copy(id, kind, stream), (*judged)->older_copy(id, kind, stream))
          << name << ": element " << id << " kind " << kind << " in " << stream;
    const StoredCopies* chosen = (*judged)->find(id, kind);
    const StoredCopies* taken = (*current)->find(id, kind);
    if (chosen != nullptr) {
      ASSERT_NE(taken, nullptr) << name << ": element " << id << " kind " << kind;
      EXPECT_EQ((*current)->streams[taken->live_stream], (*judged)->streams[chosen->live_stream])
          << name << ": element " << id << " kind " << kind;
    } else if (taken != nullptr) {
      EXPECT_EQ(holders, std::set<std::string>{(*current)->streams[taken->live_stream]})
          << name << ": element " << id << " kind " << kind;
    }
    i = j;
  }
  auto after = current_copies(*edited);
  ASSERT_TRUE(after.has_value()) << name;
  EXPECT_EQ(after->get(), judged->get()) << name;
}

// The project information of 2020_revit-psettings_v20 is element 1434,
// stored empty in Partitions/0 and filled in Partitions/4, its current copy.
TEST(LiveCopiesCorpusReaders, TheProjectInformationComesFromItsCurrentCopy) {
  auto file = RvtFile::open_bytes(
      corpus::read_file_bytes(corpus::corpus_file("2020_revit-psettings_v20.rvt")));
  if (!file) GTEST_SKIP() << file.error().display();
  const auto info = lookup_project_info(*file, nullptr);
  ASSERT_TRUE(info.has_value() && info->has_value());
  EXPECT_EQ((*info)->element_id, 1434);
  EXPECT_EQ((*info)->name, "McNeel Headquarters");
  EXPECT_EQ((*info)->number, "2020-42");
  EXPECT_EQ((*info)->client, "McNeel");
}

INSTANTIATE_TEST_SUITE_P(Files, LiveCopiesCorpus, ::testing::ValuesIn(corpus::corpus_files()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace quelmar
