#include "quelmar/schema/file_records.hpp"

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/formats_schema.hpp"
#include "quelmar/schema/sheet_schema.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes gzip(const Bytes& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 32);
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes utf16le(std::string_view ascii) {
  Bytes out;
  for (const char c : ascii) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

// A class table of two classes: Base, and one derived from it.
Bytes small_schema(std::string_view derived = "Derived") {
  Bytes s;
  auto u16 = [&](std::uint16_t v) {
    s.push_back(v & 0xFF);
    s.push_back(v >> 8);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  for (const auto& [name, base] :
       {std::pair{std::string_view("Base"), 0}, std::pair{derived, 12}}) {
    u16(0);
    u16(static_cast<std::uint16_t>(name.size()));
    s.insert(s.end(), name.begin(), name.end());
    u16(static_cast<std::uint16_t>(base));
    u32(0);
    u32(1);
    u32(4);
    s.insert(s.end(), {'m', '_', 'i', 'd'});
    u32(5);
    u32(0);  // dictionary
  }
  u32(0);
  return s;
}

RvtFile make_file(const std::map<std::string, Bytes>& streams) {
  cfb::CompoundFileWriter writer;
  for (const auto& [path, bytes] : streams) EXPECT_TRUE(writer.write_stream(path, bytes));
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes);
  auto file = RvtFile::open_bytes(std::move(*bytes));
  EXPECT_TRUE(file) << file.error().display();
  return std::move(*file);
}

TEST(FileRecords, BasicFileInfoIsParsedOnceAndCopied) {
  const RvtFile file =
      make_file({{"BasicFileInfo", utf16le("Format: 2023, Build: 20220503_1030(x64)) ENU")}});
  const auto first = quelmar::basic_file_info(file);
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->version, 2023u);
  const auto second = quelmar::basic_file_info(file);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
}

TEST(FileRecords, FailuresAreNotCached) {
  const RvtFile file = make_file({{"BasicFileInfo", utf16le("no year here")}});
  for (int i = 0; i < 2; ++i) {
    const auto info = quelmar::basic_file_info(file);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().kind(), RvtErrorKind::MalformedBasicFileInfo);
    const auto table = quelmar::class_table(file);
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().kind(), RvtErrorKind::StreamNotFound);
    EXPECT_FALSE(file.uses_crc_blocks());
  }
  // The BasicFileInfo error comes before the schema refusal.
  EXPECT_EQ(check_sheet_schema(file).error().kind(), RvtErrorKind::MalformedBasicFileInfo);
}

TEST(FileRecords, ClassTableIsSharedAcrossThreadsAndCopiedDeeply) {
  const RvtFile file = make_file({{"Formats/Latest", gzip(small_schema())}});
  std::vector<std::shared_ptr<const ClassTable>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      auto table = quelmar::class_table(file);
      if (table) seen[i] = *table;
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(seen[0]);
  for (const auto& table : seen) EXPECT_EQ(table.get(), seen[0].get());
  EXPECT_EQ(seen[0]->tag_of("Derived"), 13);
  EXPECT_TRUE(seen[0]->derives_from(13, 12));

  auto copy = quelmar::class_table_copy(file);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->id, seen[0]->id);
  EXPECT_EQ(copy->classes, seen[0]->classes);
  // Changing the copy leaves the shared table as it was.
  const std::string name = seen[0]->classes[1].name;
  copy->classes[1].name = "Renamed";
  copy->classes[1].fields.clear();
  EXPECT_EQ(seen[0]->classes[1].name, name);
  EXPECT_FALSE(seen[0]->classes[1].fields.empty());
  EXPECT_EQ(seen[0]->tag_of("Derived"), 13);
}

TEST(FileRecords, FilesShareATableOnlyForTheSameSchemaBytes) {
  // Opened one after another, as a commit's input, its output and the
  // read-back of a save are: the same schema bytes give the one table.
  const RvtFile first = make_file({{"Formats/Latest", gzip(small_schema())}});
  const RvtFile again = make_file({{"Formats/Latest", gzip(small_schema())}});
  const auto a = quelmar::class_table(first);
  const auto b = quelmar::class_table(again);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get(), b->get());
  // A schema that differs in one byte, or is the same one with a byte
  // more behind it, is parsed for itself.
  const Bytes one_byte = gzip(small_schema("Derivee"));
  Bytes longer = gzip(small_schema());
  longer.push_back(0);
  for (const Bytes& other : {one_byte, longer}) {
    const RvtFile file = make_file({{"Formats/Latest", other}});
    const auto table = quelmar::class_table(file);
    ASSERT_TRUE(table) << table.error().display();
    EXPECT_NE(table->get(), a->get());
  }
  const auto derivee = quelmar::class_table(make_file({{"Formats/Latest", one_byte}}));
  ASSERT_TRUE(derivee);
  EXPECT_EQ((*derivee)->tag_of("Derivee"), 13);
  EXPECT_FALSE((*derivee)->tag_of("Derived"));
}

TEST(FileRecords, BadSchemaStreamGivesItsError) {
  const RvtFile not_gzip = make_file({{"Formats/Latest", Bytes(40, 0x11)}});
  EXPECT_EQ(quelmar::class_table(not_gzip).error().kind(), RvtErrorKind::DecompressionFailed);
  const RvtFile bad_table = make_file({{"Formats/Latest", gzip(Bytes(3, 0))}});
  EXPECT_EQ(quelmar::class_table(bad_table).error().text(), "class table: no classes");
}

TEST(FileRecords, FormatsSchemaIsReadFromTheClassTablesInflate) {
  // The formats schema is what its parser makes of the same inflated bytes,
  // by files of the same schema bytes too. Neither the file nor the schemas
  // its files share keep the parse: once its caller lets go it is gone.
  const RvtFile file = make_file({{"Formats/Latest", gzip(small_schema())}});
  const RvtFile again = make_file({{"Formats/Latest", gzip(small_schema())}});
  auto formats = quelmar::formats_schema(file);
  ASSERT_TRUE(formats) << formats.error().display();
  EXPECT_EQ(**formats, parse_formats_schema(small_schema()));
  EXPECT_FALSE((*formats)->classes.empty());
  EXPECT_EQ(**quelmar::formats_schema(file), **formats);
  EXPECT_EQ(**quelmar::formats_schema(again), **formats);
  const std::weak_ptr<const FormatsSchema> held = *formats;
  formats->reset();
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(**quelmar::formats_schema(file), parse_formats_schema(small_schema()));

  // A class table that does not parse leaves the formats schema readable,
  // and both answers stay the same when asked again.
  const RvtFile bad_table = make_file({{"Formats/Latest", gzip(Bytes(3, 0))}});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(quelmar::class_table(bad_table).error().text(), "class table: no classes");
    const auto tolerant = quelmar::formats_schema(bad_table);
    ASSERT_TRUE(tolerant);
    EXPECT_EQ(**tolerant, parse_formats_schema(Bytes(3, 0)));
  }

  // A stream that does not inflate fails both with the inflate's error.
  const RvtFile not_gzip = make_file({{"Formats/Latest", Bytes(40, 0x11)}});
  EXPECT_EQ(quelmar::formats_schema(not_gzip).error().kind(), RvtErrorKind::DecompressionFailed);
  EXPECT_EQ(quelmar::formats_schema(make_file({})).error().kind(), RvtErrorKind::StreamNotFound);
}

TEST(SheetSchema, RefusesOtherReleasesAndUnframedFiles) {
  const std::string refusal = "Создание листа требует совместимой схемы RVT 2023.";
  for (const char* text : {"Format: 2026, Build: x)", "Format: 2023, Build: x)"}) {
    // Small streams: the file uses no checksum blocks.
    const RvtFile file =
        make_file({{"BasicFileInfo", utf16le(text)}, {"Formats/Latest", gzip(small_schema())}});
    const auto checked = check_sheet_schema(file);
    ASSERT_FALSE(checked) << text;
    EXPECT_EQ(checked.error().kind(), RvtErrorKind::MalformedData);
    EXPECT_EQ(checked.error().text(), refusal);
  }
}

}  // namespace
}  // namespace quelmar
