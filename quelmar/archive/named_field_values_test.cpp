// The readers by a name's number find what the readers by text find: the
// single pointer target of a field, for each way a field can hold none,
// one or more than one.

#include "quelmar/archive/named_field_values.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/record_builder_test_support.hpp"

namespace quelmar {
namespace {

// Qualified where another test of the archive, built in one unit with
// this one, has a helper of the same name.
using testing::named;
using testing::RecordBuilder;

TEST(NamedFieldValues, SinglePointerTargetAsByText) {
  struct Case {
    const char* what;
    // The root's fields, given the positions of two owned objects.
    FieldList (*fields)(std::uint64_t a, std::uint64_t b);
    std::optional<std::uint64_t> expected;
  };
  const Case cases[] = {
      {"no such field",
       [](std::uint64_t a, std::uint64_t) {
         return FieldList{named("m_other", RecordBuilder::ptr(a))};
       },
       std::nullopt},
      {"one pointer",
       [](std::uint64_t, std::uint64_t b) {
         return FieldList{named("m_other", RecordBuilder::ptr(b - 1)),
                          named("m_pCrv", RecordBuilder::ptr(b))};
       },
       2},
      {"a null pointer",
       [](std::uint64_t, std::uint64_t) {
         return FieldList{named("m_pCrv", av::Ptr{0, 12})};
       },
       std::nullopt},
      {"two pointers in one list",
       [](std::uint64_t a, std::uint64_t b) {
         return FieldList{named("m_pCrv", RecordBuilder::ptrs({a, b}))};
       },
       std::nullopt},
      {"one pointer inside an embedded object",
       [](std::uint64_t a, std::uint64_t) {
         return FieldList{named("m_pCrv", testing::obj({named("m_inner", RecordBuilder::ptr(a))}))};
       },
       1},
      {"two fields of the name, one pointer each",
       [](std::uint64_t a, std::uint64_t b) {
         return FieldList{named("m_pCrv", RecordBuilder::ptr(a)),
                          named("m_pCrv", RecordBuilder::ptr(b))};
       },
       std::nullopt},
      {"an earlier field of the name without pointers",
       [](std::uint64_t, std::uint64_t b) {
         return FieldList{named("m_pCrv", testing::list({})),
                          named("m_pCrv", RecordBuilder::ptr(b))};
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder b;
    const auto root = b.reserve();
    const auto first = b.add(12, {});
    const auto second = b.add(12, {});
    b.set(root, 12, c.fields(first, second));
    const DecodedRecord record = b.finish();
    EXPECT_EQ(record.single_field_pointer_target(0, "m_pCrv"), c.expected);
    EXPECT_EQ(single_pointer_target_named(record, 0, "m_pCrv"_field), c.expected);
    EXPECT_EQ(single_pointer_target_named(record, 3, "m_pCrv"_field), std::nullopt);
  }
}

}  // namespace
}  // namespace quelmar
