#include "src/model/builtin_templates/builtin_templates.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/schema/file_records.hpp"

namespace dorvek {
namespace {

// Each carried template is one reproducible gzip member (no name, time 0,
// best compression, system unknown) of a project of its own year that has
// the ProjectInfo a new project's name is written into.
TEST(BuiltinTemplatesTest, EachIsAReproducibleMemberOfAProjectOfItsYear) {
  for (const std::uint32_t year : builtin_template_years()) {
    SCOPED_TRACE(year);
    const auto member = builtin_template_member(year);
    ASSERT_TRUE(member);
    ASSERT_GT(member->size(), 18u);
    const std::vector<std::uint8_t> header(member->begin(), member->begin() + 10);
    EXPECT_EQ(header, (std::vector<std::uint8_t>{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 255}));
    auto bytes = gunzip_template(*member);
    ASSERT_TRUE(bytes) << bytes.error();
    auto file = quelmar::RvtFile::open_shared(quelmar::SharedBytes(*bytes), quelmar::ReadLimits{});
    ASSERT_TRUE(file) << file.error().display();
    auto info = quelmar::basic_file_info(*file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, year);
    auto project = quelmar::lookup_project_info(*file);
    ASSERT_TRUE(project && *project);
  }
  for (const std::uint32_t year : {2022u, 2024u, 2025u, 0u})
    EXPECT_FALSE(builtin_template_member(year));
}

// A carried member that went bad (its CRC, its length, cut short) is
// refused by the decompressor, never read as a shorter project.
TEST(BuiltinTemplatesTest, ADamagedMemberIsRefused) {
  const auto member = builtin_template_member(2026);
  ASSERT_TRUE(member);
  const std::vector<std::uint8_t> good(member->begin(), member->end());
  for (const std::size_t from_end : {8u, 4u, 1u}) {
    std::vector<std::uint8_t> bad = good;
    bad[bad.size() - from_end] ^= 0x10;
    EXPECT_FALSE(gunzip_template(bad)) << from_end;
  }
  const std::vector<std::uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  EXPECT_FALSE(gunzip_template(cut));
}

}  // namespace
}  // namespace dorvek
