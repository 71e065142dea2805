// The building model written in runs on the pool: its pieces, joined, are
// the bytes of the one-pass writer at every thread count and run length,
// in both record forms. The text table is what makes this hard: a run must
// write the positions one pass gives, so texts first used in a later run,
// used again across runs, or held in several storages are the cases.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/pool_test_support.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/ifc/ifc_model_test_support.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes one_pass(const IfcModel& model, MsgpackFieldNames names) {
  auto bytes = encode_ifc_model(model, names);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(Bytes{});
}

Bytes joined_pieces(const IfcModel& model, MsgpackFieldNames names, int threads,
                    std::size_t per_run, std::size_t* piece_count = nullptr) {
  std::optional<std::vector<Bytes>> pieces;
  testing::run_on_pool_of(threads,
                          [&] { pieces = encode_ifc_model_pieces(model, names, 0, per_run); });
  EXPECT_TRUE(pieces.has_value());
  if (!pieces) return {};
  if (piece_count) *piece_count = pieces->size();
  Bytes out;
  for (const Bytes& piece : *pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

BuildingElement element(std::string type, std::string set_name,
                        std::vector<std::pair<SharedText, PropertyValue>> properties) {
  BuildingElement e;
  e.ifc_type = std::move(type);
  e.name = "element";
  PropertySet set{std::move(set_name), {}};
  for (auto& [name, value] : properties) set.properties.push_back({name, value});
  e.property_set = std::move(set);
  return e;
}

struct Shape {
  std::string what;
  IfcModel model;
};

std::vector<Shape> shapes() {
  std::vector<Shape> out;
  out.push_back({"no entities", IfcModel{}});
  {
    IfcModel m;
    m.entities.push_back(element("IFCWALL", "Pset", {{"Width", RealValue{1}}}));
    out.push_back({"one entity", std::move(m)});
  }
  {
    // Every run brings texts of its own and repeats the earlier runs' ones
    // in another order, so the table's order is the first use over all runs.
    IfcModel m;
    for (int i = 0; i < 9; ++i) {
      const std::string own = "Text " + std::to_string(i);
      m.entities.push_back(element(i % 2 ? "IFCDOOR" : "IFCWALL", "Set " + std::to_string(i % 3),
                                   {{own, TextValue{"Value " + std::to_string(8 - i)}},
                                    {"Shared", TextValue{own}},
                                    {"Text 0", IntegerValue{i}}}));
    }
    out.push_back({"texts first used in later runs", std::move(m)});
  }
  {
    // One shared text storage used everywhere, and equal texts in storages
    // of their own: each is one entry of the table.
    IfcModel m;
    const SharedText shared("Family: Basic Wall");
    for (int i = 0; i < 7; ++i) {
      m.entities.push_back(element("IFCWALL", "Pset_RevitElement",
                                   {{shared, TextValue{shared}},
                                    {std::string("Family: Basic Wall"), TextValue{""}},
                                    {"", BooleanValue{i % 2 == 0}}}));
    }
    out.push_back({"one text in shared and in separate storages", std::move(m)});
  }
  {
    // Entities that give the table nothing between ones that do.
    IfcModel m;
    m.entities.push_back(Project{"P", std::nullopt, "long"});
    for (int i = 0; i < 5; ++i) {
      m.entities.push_back(TypeObject{"Type " + std::to_string(i), {"Body", "Axis"}});
      m.entities.push_back(BuildingElementType{"IFCWALLTYPE", "T", std::nullopt});
      BuildingElement bare;
      bare.ifc_type = i < 3 ? "IFCSLAB" : "IFCROOF";
      m.entities.push_back(std::move(bare));
    }
    m.entities.push_back(element("IFCBEAM", "Last", {{"Only here", TextValue{"at the end"}}}));
    out.push_back({"entities without texts", std::move(m)});
  }
  for (std::uint64_t seed = 0; seed < 40; ++seed)
    out.push_back({"random model " + std::to_string(seed), testing::RandomModel(seed, 3).make()});
  return out;
}

TEST(IfcModelPieces, JoinToTheOnePassBytesAtEveryThreadCountAndRunLength) {
  for (const Shape& shape : shapes()) {
    for (const auto names : {MsgpackFieldNames::Off, MsgpackFieldNames::On}) {
      const Bytes want = one_pass(shape.model, names);
      for (const int threads : {1, 2, 4, 8}) {
        for (const std::size_t per_run : {1, 2, 3, 1000}) {
          SCOPED_TRACE(shape.what + ", " + std::to_string(threads) + " threads, runs of " +
                       std::to_string(per_run) + (names == MsgpackFieldNames::On ? ", named" : ""));
          std::size_t pieces = 0;
          EXPECT_TRUE(joined_pieces(shape.model, names, threads, per_run, &pieces) == want);
          // The pool's road is the one taken whenever it can be.
          const std::size_t runs = (shape.model.entities.size() + per_run - 1) / per_run;
          EXPECT_EQ(pieces, threads > 1 && runs > 1 ? runs + 2 : 1);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
