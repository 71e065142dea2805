#include "src/model/edits/native_floor_batch.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

// The writer's refusal on a Revit 2023 project no shipped calibration fits.
constexpr const char* kNoCalibration =
    "Для нативного прямоугольного перекрытия нужны совместимые уровень и тип перекрытия Revit "
    "2023. (Malformed data: native rectangular floors require a compatible Revit 2023 level and "
    "floor type)";

quelmar::SharedBytes bytes_of(std::vector<std::uint8_t> v) {
  return quelmar::SharedBytes(std::move(v));
}

const quelmar::SharedBytes& revit_2023_project() {
  static const quelmar::SharedBytes bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_unwrapElement.rvt")));
  return bytes;
}

std::vector<std::uint8_t> contents(const quelmar::SharedBytes& b) {
  const auto bytes = b.piece(0, b.size());
  return {bytes.begin(), bytes.end()};
}

// Creators that append one byte per floor and number the floors from 100,
// failing the floor whose reference is 13; they record how each was asked.
struct FakeCreators {
  std::vector<std::string> calls;
  NativeFloorCreators make() {
    const auto made =
        [](const quelmar::SharedBytes& in,
           const NativeFloorRequest& r) -> std::expected<CreatedNativeFloor, std::string> {
      if (r.reference == 13) return std::unexpected(std::string("нет места"));
      std::vector<std::uint8_t> next = contents(in);
      next.push_back(static_cast<std::uint8_t>(r.reference));
      return CreatedNativeFloor{bytes_of(std::move(next)), 100 + r.reference};
    };
    return {[this, made](const quelmar::SharedBytes& in, const NativeFloorRequest& r) {
              calls.push_back("corners");
              return made(in, r);
            },
            [this, made](const quelmar::SharedBytes& in, std::array<double, 2> lower,
                         std::array<double, 2> size, const NativeFloorRequest& r) {
              calls.push_back(fmt_pair(lower) + " " + fmt_pair(size));
              return made(in, r);
            }};
  }
  static std::string fmt_pair(std::array<double, 2> p) {
    const auto one = [](double v) {
      return std::isnan(v) ? std::string("nan") : std::to_string(static_cast<int>(v));
    };
    return one(p[0]) + "," + one(p[1]);
  }
};

TEST(NativeFloorBatch, EachFloorOnTheBytesBeforeItAndTheFirstFailureNamesItsFloor) {
  FakeCreators fake;
  const NativeFloorCreators creators = fake.make();
  std::vector<NativeFloorRequest> requests{{{0, 0}, {10, 20}, 1, 2, 0.0, 1},
                                           {{10, 20}, {4, 2}, 1, 2, 1.5, 2},
                                           {{NAN, 5}, {3, 1}, 1, 2, NAN, 3}};
  const auto built = apply_native_floor_batch(bytes_of({7}), requests, creators);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(contents(built->bytes), (std::vector<std::uint8_t>{7, 1, 2, 3}));
  EXPECT_EQ(built->new_ids, (std::vector<ElementId>{101, 102, 103}));
  // An offset (a NaN one too) goes to the offset creator with the lower
  // corner, ignoring a NaN coordinate, and the size.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"corners", "4,2 6,18", "3,1 nan,4"}));

  requests[1].reference = 13;
  const auto failed = apply_native_floor_batch(bytes_of({7}), requests, creators);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), tr_format("Перекрытие {0}: {1}", 2, "нет места"));
  // This build's writer, on a Revit 2023 project no shipped calibration
  // fits, writes nothing and says why, in the user's words with the
  // library's after them.
  const auto none = apply_native_floor_batch(revit_2023_project(), requests);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), tr_format("Перекрытие {0}: {1}", 1, kNoCalibration));
  // Not a Revit file at all: the open's reason.
  const auto unread = apply_native_floor_batch(bytes_of({7}), requests);
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.error().starts_with(tr_format("Перекрытие {0}: {1}", 1, "")))
      << unread.error();
  EXPECT_TRUE(apply_native_floor_batch(bytes_of({7}), {})->new_ids.empty());
}

TEST(NativeFloorBatch, VerificationWantsAFloorOfTheRequestedLevelAndType) {
  Model reread;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->classes = {{101, "Floor"}, {102, "Floor"}, {103, "Wall"}};
  reread.catalog.geometry = geometry;
  std::map<ElementId, Element> base;
  for (const ElementId id : {101, 102, 103}) {
    Element e;
    e.id = id;
    e.level = 1;
    e.type_id = 2;
    base[id] = e;
  }
  base[102].type_id = 9;
  reread.base = std::make_shared<const std::map<ElementId, Element>>(base);
  const std::vector<NativeFloorRequest> requests(3, NativeFloorRequest{{0, 0}, {1, 1}, 1, 2, 0, 0});
  const std::vector<ElementId> first{101};
  EXPECT_TRUE(verify_native_floor_batch(reread, requests, first));
  const auto fails = [&](std::vector<ElementId> ids, ElementId bad) {
    const auto r = verify_native_floor_batch(reread, requests, ids);
    return !r &&
           r.error() ==
               tr_format("Не удалось прочитать нативное перекрытие №{0} после создания.", bad);
  };
  EXPECT_TRUE(fails({101, 102}, 102)) << "another type";
  EXPECT_TRUE(fails({103}, 103)) << "another class";
  EXPECT_TRUE(fails({101, 555}, 555)) << "not read back";
  // Ids beyond the requests are not checked.
  EXPECT_TRUE(verify_native_floor_batch(reread, std::span(requests).first(1),
                                        std::vector<ElementId>{101, 103}));
}

// Every refusal of the addition leaves the model as it was, with no undo
// step: no floor asked for, a project that is not Revit 2023, and this
// build's creators on a project no shipped calibration fits; the creators
// are handed the requests in order.
TEST(NativeFloorBatch, AddingToTheModelRefusesAndLeavesItAsItWas) {
  const NativeFloorRequest floor{{0, 0}, {10, 20}, 1, 2, 0.0, 1};
  FakeCreators failing;
  const NativeFloorCreators fails = failing.make();
  struct Case {
    const char* name;
    std::vector<NativeFloorRequest> requests;
    std::optional<std::uint32_t> version;
    const NativeFloorCreators* creators;  // none: this build's
    std::string refusal;
  };
  NativeFloorRequest refused_floor = floor;
  refused_floor.reference = 13;
  const Case cases[] = {
      {"no floor", {}, 2023, nullptr, std::string(tr("Выберите контуры перекрытий."))},
      {"a Revit 2022 project",
       {floor},
       2022,
       nullptr,
       std::string(tr("Откройте проект RVT 2023."))},
      {"this build's writer, no calibration fitting",
       {floor},
       2023,
       nullptr,
       tr_format("Перекрытие {0}: {1}", 1, kNoCalibration)},
      {"the second floor refused",
       {floor, refused_floor},
       2023,
       &fails,
       tr_format("Перекрытие {0}: {1}", 2, "нет места")},
  };
  for (const Case& c : cases) {
    Model m = test::small_model();
    m.source = revit_2023_project();
    m.rvt_version = c.version;
    m.document_kind = "rvt";
    const std::string digest = test::edit_digest(m);
    const std::size_t steps = m.history->undo.size();
    const auto added = c.creators ? add_native_floors(m, c.requests, *c.creators)
                                  : add_native_floors(m, c.requests);
    ASSERT_FALSE(added) << c.name;
    EXPECT_EQ(added.error(), c.refusal) << c.name;
    EXPECT_EQ(test::edit_digest(m), digest) << c.name;
    EXPECT_EQ(m.history->undo.size(), steps) << c.name;
  }
  EXPECT_EQ(failing.calls, (std::vector<std::string>{"corners", "corners"}));
}

}  // namespace
}  // namespace dorvek
