// Element tables built here in both formats: listing, the greatest id, free
// ids at the edge of the 32-bit range, removal and appending, and the
// append check that native writers use to verify a rewritten table.

#include "quelmar/element_index/element_table.hpp"

#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/bch_test_support.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table_test_support.hpp"
#include "quelmar/writeback/element_table_rewrite.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace element_table_testing;

ElementTable framed(const Bytes& data) {
  auto table = parse_element_table(table_stream(data), quelmar::max_inflated_bytes);
  EXPECT_TRUE(table.has_value());
  return std::move(*table);
}

TEST(ElementTable, ListsBothFormatsAndFindsTheGreatestId) {
  const ElementTable t32 = framed(table32({5, 9, 350310}, 350310));
  EXPECT_TRUE(t32.ids_32bit);
  EXPECT_EQ(t32.ids, (std::vector<std::int64_t>{5, 9, 350310}));
  EXPECT_EQ(next_free_element_id(t32).value_or(0), 350311);

  const ElementTable t64 = framed(table64({7, 354975}, 354975));
  EXPECT_FALSE(t64.ids_32bit);
  EXPECT_EQ(t64.ids, (std::vector<std::int64_t>{7, 354975}));
  EXPECT_EQ(next_free_element_id(t64).value_or(0), 354976);
}

// Each id is listed once, where it first occurs, whatever order the
// table keeps; the ids it does not list (0, negative) are left out.
TEST(ElementTable, ListsEachIdOnceInTableOrder) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> stored;
    std::vector<std::int64_t> listed;
  };
  const Case cases[] = {
      {"ascending", {5, 9, 350310}, {5, 9, 350310}},
      {"out of order", {9, 5, 350310, 7}, {9, 5, 350310, 7}},
      {"repeated, ascending", {5, 5, 9}, {5, 9}},
      {"repeated out of order", {9, 5, 9, 7, 5}, {9, 5, 7}},
      {"unlisted ids", {0, 9, -3, 5}, {9, 5}},
  };
  for (const Case& c : cases) {
    const std::vector<std::int32_t> stored32(c.stored.begin(), c.stored.end());
    EXPECT_EQ(framed(table32(stored32, 350310)).ids, c.listed) << c.what << ", 32-bit";
    EXPECT_EQ(framed(table64(c.stored, 354975)).ids, c.listed) << c.what << ", 64-bit";
  }
}

TEST(ElementTable, TheLast32BitIdIsNeverExceeded) {
  const ElementTable full32 = framed(table32({5}, 2147483647));
  auto next = next_free_element_id(full32);
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().text(), "element table has no available IDs");
  const ElementTable t64 = framed(table64({5}, 2147483647));
  EXPECT_EQ(next_free_element_id(t64).value_or(0), 2147483648);

  const ElementTable t32 = framed(table32({5}, 100));
  const AppendedElement too_big[] = {{5, 2147483648}};
  auto r = rewrite_element_table(t32, {}, too_big, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "element id exceeds the table's 32-bit range");
  EXPECT_TRUE(rewrite_element_table(t64, {}, too_big, {}).has_value());
}

// An appended entry copies its source's entry, so the source must be
// listed; its id must be new and above every id handed out before.
TEST(ElementTable, AnAppendNeedsAListedSourceAndANewId) {
  struct Case {
    const char* what;
    std::vector<AppendedElement> added;
    const char* refusal;  // none: written
  };
  const Case cases[] = {
      {"a listed source", {{9, 41}, {5, 42}}, nullptr},
      {"a source the table does not list", {{7, 41}}, "source element not in the element table"},
      {"an unlisted source after a listed one",
       {{9, 41}, {0, 42}},
       "source element not in the element table"},
      {"a new id at the greatest", {{9, 40}}, "element id is not above the table's greatest id"},
      {"a new id the table lists above its greatest",
       {{9, 55}},
       "element id is not above the table's greatest id"},
  };
  for (const bool b32 : {true, false}) {
    const ElementTable t = b32 ? framed(table32({5, 9, 55}, 40)) : framed(table64({5, 9, 55}, 40));
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{}, {}-bit", c.what, b32 ? 32 : 64));
      auto r = rewrite_element_table(t, {}, c.added, {});
      if (c.refusal) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text(), c.refusal);
        continue;
      }
      ASSERT_TRUE(r.has_value()) << r.error().display();
      auto back = parse_element_table(*r, 1 << 20);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->ids, (std::vector<std::int64_t>{5, 9, 55, 41, 42}));
    }
  }
}

TEST(ElementTable, RemovesAndAppendsInBothFormats) {
  for (const bool b32 : {true, false}) {
    const ElementTable t = b32 ? framed(table32({5, 9, 12}, 40)) : framed(table64({5, 9, 12}, 40));
    const std::int64_t gone[] = {9};
    auto smaller = rewrite_element_table(t, gone, {}, {});
    ASSERT_TRUE(smaller.has_value()) << smaller.error().display();
    auto s = parse_element_table(*smaller, 1 << 20);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->ids, (std::vector<std::int64_t>{5, 12}));
    EXPECT_EQ(s->data.size() + (b32 ? 28 : 40), t.data.size());
    EXPECT_EQ(element_table_greatest_id(*s).value_or(0), 40);  // removal never lowers it

    const AppendedElement added[] = {{12, 41}, {5, 45}};
    auto larger = rewrite_element_table(t, {}, added, {});
    ASSERT_TRUE(larger.has_value()) << larger.error().display();
    auto l = parse_element_table(*larger, 1 << 20);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->ids, (std::vector<std::int64_t>{5, 9, 12, 41, 45}));
    EXPECT_EQ(element_table_greatest_id(*l).value_or(0), 45);
    EXPECT_EQ(load_u32le(l->data.data() + 2), 6u);
    if (b32) {
      EXPECT_TRUE(element_table_only_appended(t.data, l->data));
    }
  }
}

// A table a writer built and read back is taken for a file's only where the
// file stores the very stream it was read from; any other file reads its
// own table.
TEST(ElementTable, AWrittenTableIsTakenOnlyForTheStreamItWasReadFrom) {
  const ElementTable before = framed(table32({5, 9, 12}, 40));
  const std::int64_t gone[] = {9};
  auto written = rewrite_element_table_read_back(before, gone, {}, {});
  ASSERT_TRUE(written.has_value()) << written.error().display();
  ASSERT_NE(written->table, nullptr);
  EXPECT_EQ(written->table->stream, written->stream);
  EXPECT_EQ(written->table->ids, (std::vector<std::int64_t>{5, 12}));
  const auto file_with = [](const Bytes& table_stream) {
    cfb::CompoundFileWriter writer(3);
    EXPECT_TRUE(writer.write_stream("Global/ElemTable", table_stream));
    auto bytes = writer.finish();
    EXPECT_TRUE(bytes);
    auto file = RvtFile::open_bytes(std::move(*bytes));
    EXPECT_TRUE(file.has_value());
    return std::move(*file);
  };
  struct Case {
    const char* what;
    Bytes stored;
    bool taken;
    std::vector<std::int64_t> ids;
  };
  const std::vector<Case> cases = {
      {"the stream it was read from", written->stream, true, {5, 12}},
      {"the stream before the write", before.stream, false, {5, 9, 12}},
  };
  for (const Case& c : cases) {
    const RvtFile file = file_with(c.stored);
    EXPECT_EQ(share_written_element_table(file, written->table), c.taken) << c.what;
    auto shared = shared_element_table(file);
    ASSERT_TRUE(shared.has_value()) << c.what;
    EXPECT_EQ(shared->get() == written->table.get(), c.taken) << c.what;
    EXPECT_EQ((*shared)->ids, c.ids) << c.what;
  }
  // Nothing to hand, or a table the file has read already: it stays.
  const RvtFile file = file_with(written->stream);
  EXPECT_FALSE(share_written_element_table(file, nullptr));
  auto read = shared_element_table(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(share_written_element_table(file, written->table));
  EXPECT_EQ(shared_element_table(file)->get(), read->get());
}

// Tables large enough for zlib to write several blocks, whose first block
// the rewrite keeps: removing an entry after it and appending give the
// same table as the rewrite of a small one does.
TEST(ElementTable, LargeTablesAreRewrittenOnTheirStoredStart) {
  for (const bool b32 : {true, false}) {
    std::vector<std::int32_t> ids32;
    std::vector<std::int64_t> ids64;
    for (std::int32_t id = 2; id < 40'000; id += 1 + id % 3) {
      ids32.push_back(id);
      ids64.push_back(id);
    }
    const std::int64_t greatest = ids64.back();
    const ElementTable t = b32 ? framed(table32(ids32, static_cast<std::int32_t>(greatest)))
                               : framed(table64(ids64, greatest));
    const std::int64_t gone[] = {ids64[ids64.size() - 10]};
    const AppendedElement added[] = {{ids64[5], greatest + 1}};
    auto rewritten = rewrite_element_table(t, gone, added, {});
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error().display();
    auto back = parse_element_table(*rewritten, 1 << 24);
    ASSERT_TRUE(back.has_value());
    std::vector<std::int64_t> want;
    for (const std::int64_t id : ids64)
      if (id != gone[0]) want.push_back(id);
    want.push_back(greatest + 1);
    EXPECT_EQ(back->ids, want) << b32;
    EXPECT_EQ(element_table_greatest_id(*back).value_or(0), greatest + 1);
    EXPECT_EQ(load_u32le(back->data.data() + 2), load_u32le(t.data.data() + 2));
  }
}

// A table of several megabytes (a project grown to over a hundred thousand
// elements) is deflated in pieces at once: removing entries at its start
// and its end and appending gives the same table as a small one's rewrite,
// and zlib alone inflates its member to that table.
TEST(ElementTable, TablesOfManyMegabytesReadBackWhole) {
  for (const bool b32 : {true, false}) {
    std::vector<std::int32_t> ids32;
    std::vector<std::int64_t> ids64;
    for (std::int32_t id = 2; ids64.size() < 170'000; id += 1 + id % 3) {
      ids32.push_back(id);
      ids64.push_back(id);
    }
    const std::int64_t greatest = ids64.back();
    const ElementTable t = b32 ? framed(table32(ids32, static_cast<std::int32_t>(greatest)))
                               : framed(table64(ids64, greatest));
    ASSERT_GT(t.data.size(), std::size_t{4} << 20);
    const std::int64_t gone[] = {ids64[3], ids64[ids64.size() - 2]};
    const AppendedElement added[] = {{ids64[5], greatest + 1}};
    auto rewritten = rewrite_element_table_read_back(t, gone, added, {});
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error().display();
    auto back = parse_element_table(rewritten->stream, 1 << 26);
    ASSERT_TRUE(back.has_value());
    std::vector<std::int64_t> want;
    for (const std::int64_t id : ids64)
      if (id != gone[0] && id != gone[1]) want.push_back(id);
    want.push_back(greatest + 1);
    EXPECT_EQ(back->ids, want) << b32;
    EXPECT_EQ(rewritten->ids, want) << b32;
    EXPECT_EQ(element_table_greatest_id(*back).value_or(0), greatest + 1);
    EXPECT_EQ(load_u32le(back->data.data() + 2), load_u32le(t.data.data() + 2) - 1);
    // The member by zlib's own gzip reading, header and trailer checked.
    z_stream strm{};
    ASSERT_EQ(inflateInit2(&strm, 16 + 15), Z_OK);
    Bytes out(back->data.size() + 1);
    strm.next_in = back->payload.data() + kGlobalMemberOffset;
    strm.avail_in = static_cast<uInt>(back->member_end - kGlobalMemberOffset);
    strm.next_out = out.data();
    strm.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&strm, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(strm.avail_in, 0u);
    out.resize(strm.total_out);
    inflateEnd(&strm);
    EXPECT_EQ(out, back->data) << b32;
  }
}

// The refusals a delete's cascade asks for all of its elements at once are
// the ones the check gives for each alone, in both formats: a listed id
// goes, an unlisted one, one listed twice and one the secondary table
// names are refused with the check's texts.
TEST(ElementTable, RemovalRefusalsInOnePassAreTheOnesOfEachAlone) {
  const ElementTable tables[] = {
      framed(table32({5, 9, 12, 20, 20}, 40, {{9, 12}})),
      framed(table64({5, 9, 12, 20, 20}, 40)),
  };
  const std::vector<std::int64_t> asked = {5, 9, 12, 20, 77, 1};
  for (const ElementTable& t : tables) {
    const auto refused = element_table_removal_refusals(t, asked);
    for (const std::int64_t id : asked) {
      const std::int64_t alone[] = {id};
      const auto checked = check_element_table_removal(t, alone);
      const auto found = refused.find(id);
      EXPECT_EQ(found == refused.end(), checked.has_value()) << id << " " << t.ids_32bit;
      if (!checked && found != refused.end()) {
        EXPECT_EQ(found->second, checked.error().text()) << id;
      }
    }
    EXPECT_FALSE(refused.contains(5));
    EXPECT_EQ(refused.at(20), "element table record missing");
    EXPECT_EQ(refused.at(77), "element table record missing");
    EXPECT_EQ(refused.contains(9), t.ids_32bit) << "named by the secondary table";
  }
  EXPECT_TRUE(element_table_removal_refusals(tables[0], std::span<const std::int64_t>{}).empty());
}

TEST(ElementTable, RefusesWhatWouldLeaveTheTableWrong) {
  const ElementTable t = framed(table32({5, 9}, 40));
  struct Case {
    const char* what;
    std::vector<std::int64_t> removed;
    std::vector<AppendedElement> appended;
    const char* text;
  };
  const Case cases[] = {
      {"removing an id the table does not list", {77}, {}, "element table record missing"},
      {"removing one id twice", {9, 9}, {}, "element table record missing"},
      {"copying an unlisted element", {}, {{77, 41}}, "source element not in the element table"},
      {"reusing a listed id", {}, {{5, 9}}, "element id is not above the table's greatest id"},
      {"an id at or below the greatest",
       {},
       {{5, 40}},
       "element id is not above the table's greatest id"},
  };
  for (const Case& c : cases) {
    auto r = rewrite_element_table(t, c.removed, c.appended, {});
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().text(), c.text) << c.what;
  }
}

// The reader tells the layout from the data: a table whose first element
// holds a listed id and whose second entry has a slot where the first
// entry's end mark would be reads, once its first entry has gone, as the
// layout that lists the first element. Its rewrite would still list the
// removed id, and is refused.
TEST(ElementTable, ARemovalWhoseTableWouldStillListTheIdIsRefused) {
  Bytes d = table32({5, 9}, 40);
  store_u32le(d.data() + 6, 5);
  store_u32le(d.data() + 10, 5);
  store_u32le(d.data() + kTable32FirstEntry + kTable32EntryBytes, 7);
  const ElementTable t = framed(d);
  ASSERT_EQ(t.ids, (std::vector<std::int64_t>{5, 9}));
  const std::int64_t gone[] = {5};
  auto r = rewrite_element_table(t, gone, {}, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "rewritten element table does not read back");
  // The other entry goes as usual.
  const std::int64_t other[] = {9};
  auto kept = rewrite_element_table_read_back(t, other, {}, {});
  ASSERT_TRUE(kept.has_value()) << kept.error().text();
  EXPECT_EQ(kept->ids, (std::vector<std::int64_t>{5}));
}

// The secondary entries are kept as they are, so an element they name may
// not go, and one they are keyed by may not be copied (its copy would have
// no entry there). The commit asks which copies the table refuses before it
// edits, so that it refuses those copies alone.
TEST(ElementTable, TheSecondaryEntriesKeepTheirElements) {
  const ElementTable t = framed(table32({5, 9, 12}, 40, {{9, 12}}));
  ASSERT_TRUE(detect_element_table_trailer(t.data).has_value());
  struct Case {
    const char* what;
    std::vector<std::int64_t> removed;
    std::vector<AppendedElement> appended;
    bool refused;
  };
  const Case cases[] = {
      {"removing the keyed element", {9}, {}, true},
      {"removing the referred element", {12}, {}, true},
      {"copying the keyed element", {}, {{9, 41}}, true},
      {"copying the referred element", {}, {{12, 41}}, false},
      {"removing and copying others", {5}, {{12, 41}}, false},
  };
  for (const Case& c : cases) {
    auto r = rewrite_element_table(t, c.removed, c.appended, {});
    EXPECT_EQ(!r.has_value(), c.refused) << c.what;
    if (!r) {
      EXPECT_EQ(r.error().text(), "element is also indexed by the secondary table") << c.what;
    }
  }

  const std::int64_t sources[] = {5, 9, 77, 12};
  const auto refused = element_table_copy_refusals(t, sources);
  EXPECT_EQ(refused, (std::map<std::int64_t, std::string>{
                         {9, "element is also indexed by the secondary table"},
                         {77,
                          "source element 77 is not a model element (not in the element "
                          "table)"}}));
  // Every source the query lets through, the rewrite takes.
  std::vector<AppendedElement> allowed;
  for (const std::int64_t s : sources)
    if (!refused.contains(s))
      allowed.push_back({s, 41 + static_cast<std::int64_t>(allowed.size())});
  EXPECT_TRUE(rewrite_element_table(t, {}, allowed, {}).has_value());
}

// A 64-bit table of a layout this code does not rewrite (a family file's
// longer tail) refuses every copy with the rewrite's own text.
TEST(ElementTable, ALayoutThatIsNotRewrittenRefusesEveryCopy) {
  Bytes d = table64({5, 9}, 40);
  d.insert(d.end() - 20, 8, 0);
  const ElementTable t = framed(d);
  const std::int64_t sources[] = {5, 9};
  const auto refused = element_table_copy_refusals(t, sources);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused.at(5), "unexpected Global/ElemTable layout");
  const AppendedElement copy[] = {{5, 41}};
  auto r = rewrite_element_table(t, {}, copy, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), refused.at(5));
  EXPECT_TRUE(element_table_copy_refusals(framed(table64({5, 9}, 40)), sources).empty());
}

TEST(ElementTable, TheAppendCheckRejectsARepeatedOrUnraisedId) {
  const Bytes before = table32({5, 9}, 40);
  EXPECT_TRUE(element_table_only_appended(before, table32({5, 9, 41}, 41)));
  EXPECT_FALSE(element_table_only_appended(before, table32({5, 9, 41, 41}, 41)));
  EXPECT_FALSE(element_table_only_appended(before, table32({5, 9, 41}, 40)));
  EXPECT_FALSE(element_table_only_appended(before, table32({5, 9, 30}, 40)));
}

}  // namespace
}  // namespace quelmar
