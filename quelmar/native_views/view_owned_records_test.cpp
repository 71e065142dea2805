// The elements a sheet's drafting views own, from encoded records: detail
// curves and text notes decoded whole, everything else counted by class,
// a record kept in two partitions counted once; another view's elements,
// deleted ones, the view's own settings (its viewer) and content the
// element table does not list left out.

#include "quelmar/native_views/view_owned_records.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_views/native_sheet_test_support.hpp"

namespace quelmar::native_sheet {
namespace {

using namespace testing;

TEST(ViewOwnedRecords, TakeTheViewsCurvesAndNotesAndCountTheRest) {
  quelmar::testing::TableBuilder b;
  const std::uint16_t element =
      b.add("Element",
            {field("m_id", type_word(kI64)), field("m_famId", type_word(kI64)),
             field("m_moribund", type_word(kBool)), field("m_ownerDBViewId", type_word(kI64))});
  const std::uint16_t curve = b.add("CurveElem", {}, element);
  const std::uint16_t note = b.add("TextNote", {}, element);
  const std::uint16_t region = b.add("FilledRegion", {}, element);
  const std::uint16_t viewer = b.add("Viewer", {}, element);
  const ClassTable table = b.build();
  const auto owned_by = [&](std::uint16_t tag, std::int64_t id, std::int64_t view,
                            bool moribund = false) {
    return body_of(table, element_of(table, tag, id,
                                     {{"m_ownerDBViewId", int_value(view)},
                                      {"m_moribund", av::Bool{moribund}}}));
  };
  for (const unsigned width : {4u, 8u}) {
    const FileIdSet file_ids{10, 11, 12, 13, 14, 15, 17};
    const IdSet views{500};
    std::map<std::int64_t, ViewOwnedElements> by_view;
    ViewOwnedContext context{width, file_ids, table, views, by_view};
    // A first partition and a second one keeping the region and the note
    // again; the note's later copy is the one kept.
    visit_view_owned_records(context, batch_of({{10, owned_by(curve, 10, 500)},
                                                {11, owned_by(note, 11, 500)},
                                                {12, owned_by(region, 12, 500)},
                                                {13, owned_by(curve, 13, 600)},
                                                {14, owned_by(curve, 14, 500, true)},
                                                {16, owned_by(curve, 16, 500)}},
                                               width));
    visit_view_owned_records(context, batch_of({{12, owned_by(region, 12, 500)},
                                                {11, owned_by(note, 11, 500)},
                                                {15, owned_by(region, 15, 500)},
                                                {17, owned_by(viewer, 17, 500)}},
                                               width));
    ASSERT_EQ(by_view.size(), 1u) << width;
    const ViewOwnedElements& owned = by_view.at(500);
    ASSERT_EQ(owned.drawn.size(), 2u) << width;
    EXPECT_TRUE(owned.drawn.contains(10)) << width;
    EXPECT_TRUE(owned.drawn.contains(11)) << width;
    EXPECT_EQ(owned.drawn.at(11).root()->tag, note) << width;
    EXPECT_EQ(owned.other, (std::map<std::string, std::size_t>{{"FilledRegion", 2}})) << width;
  }
}

}  // namespace
}  // namespace quelmar::native_sheet
