#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/ifc/ifc_model_test_support.hpp"

namespace quelmar {
namespace {

using testing::RandomModel;

constexpr std::uint64_t kSeeds = 200;

std::vector<std::uint8_t> encode(const IfcModel& m, MsgpackFieldNames names) {
  auto bytes = encode_ifc_model(m, names);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::vector<std::uint8_t>{});
}

TEST(IfcModelRoundTrip, SeededRandomModelsReadBackEqualInBothForms) {
  for (std::uint64_t seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    const IfcModel model = RandomModel(seed).make();
    for (const auto names : {MsgpackFieldNames::Off, MsgpackFieldNames::On}) {
      const auto bytes = encode(model, names);
      const auto back = decode_ifc_model(bytes);
      ASSERT_TRUE(back.has_value()) << back.error().text();
      EXPECT_EQ(*back, model);
      // The array form is what the snapshot keeps: the same model gives the
      // same bytes again.
      EXPECT_EQ(encode(*back, names), bytes);
    }
  }
}

// A restored model holds each repeated name and text once, as the
// conversion made it, instead of one copy per property.
TEST(IfcModelRoundTrip, RepeatedNamesAndTextsReadBackSharedOnce) {
  IfcModel model;
  for (int i = 0; i < 3; ++i) {
    BuildingElement e;
    e.ifc_type = "IFCWALL";
    e.property_set = PropertySet{"Pset_RevitElement",
                                 {{"TypeParamLen: Unconnected Height", RealValue{10.0 + i}},
                                  {"Family", TextValue{"Basic Wall: Generic - 200mm"}}}};
    model.entities.push_back(std::move(e));
  }
  const auto back = decode_ifc_model(encode(model, MsgpackFieldNames::Off));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  ASSERT_EQ(*back, model);
  const auto& first = std::get<BuildingElement>(back->entities[0]).property_set->properties;
  const auto& last = std::get<BuildingElement>(back->entities[2]).property_set->properties;
  EXPECT_EQ(first[0].name.data(), last[0].name.data());
  EXPECT_EQ(std::get<TextValue>(first[1].value).value.data(),
            std::get<TextValue>(last[1].value).value.data());
}

// Elements alike but for their ids read back sharing everything after the
// id, as the conversion made them; what differs, or comes before the id or
// in a set without one, stays the element's own.
TEST(IfcModelRoundTrip, ElementsAlikeReadBackSharingAllButTheirIds) {
  const auto set = [](std::vector<Property> properties) {
    BuildingElement e;
    e.ifc_type = "IFCWALL";
    e.property_set = PropertySet{"Pset_RevitElement", std::move(properties)};
    return IfcEntity(std::move(e));
  };
  const Property level{"Level", TextValue{"Level 1"}}, width{"TypeParamLen: Width", RealValue{0.5}};
  IfcModel model;
  model.entities = {
      set({{"ElementId", IntegerValue{1}}, level, width}),
      set({{"ElementId", IntegerValue{2}}, level, width}),
      set({{"Tag", TextValue{"before the id"}}, {"ElementId", IntegerValue{3}}, level, width}),
      set({{"ElementId", IntegerValue{4}}, level, {"TypeParamLen: Width", RealValue{-0.5}}}),
      set({level, width}),
      set({{"ElementId", TextValue{"5"}}, level, width}),
      set({{"ElementId", IntegerValue{6}}}),
  };
  for (const auto names : {MsgpackFieldNames::Off, MsgpackFieldNames::On}) {
    const auto back = decode_ifc_model(encode(model, names));
    ASSERT_TRUE(back.has_value()) << back.error().text();
    ASSERT_EQ(*back, model);
    std::vector<const PropertyList*> lists;
    for (const IfcEntity& e : back->entities)
      lists.push_back(&std::get<BuildingElement>(e).property_set->properties);
    const std::vector<std::size_t> own_sizes = {1, 1, 2, 1, 2, 3, 1};
    for (std::size_t i = 0; i < lists.size(); ++i)
      EXPECT_EQ(lists[i]->own().size(), own_sizes[i]) << i;
    EXPECT_TRUE(lists[1]->shared(0).shares_with(lists[0]->shared(0)));
    EXPECT_TRUE(lists[2]->shared(0).shares_with(lists[0]->shared(0)));
    EXPECT_FALSE(lists[3]->shared(0).shares_with(lists[0]->shared(0)));
    // Written out again, the shared lists give the same bytes.
    EXPECT_EQ(encode(*back, names), encode(model, names));
  }
}

TEST(IfcModelRoundTrip, EveryTruncatedPrefixIsAnError) {
  for (std::uint64_t seed = 0; seed < 6; ++seed) {
    SCOPED_TRACE(seed);
    const auto bytes =
        encode(RandomModel(seed).make(), seed % 2 ? MsgpackFieldNames::On : MsgpackFieldNames::Off);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      const auto r = decode_ifc_model(std::span(bytes).first(n));
      ASSERT_FALSE(r.has_value()) << "prefix of " << n << " bytes read as a model";
      EXPECT_EQ(r.error().kind(), RvtErrorKind::MalformedData);
    }
  }
}

TEST(IfcModelRoundTrip, ReadLeavesTheOffsetAfterTheModel) {
  const auto bytes = encode(RandomModel(7).make(), MsgpackFieldNames::Off);
  std::vector<std::uint8_t> framed{0xC0};
  framed.insert(framed.end(), bytes.begin(), bytes.end());
  framed.push_back(0xC3);
  std::size_t offset = 1;
  ASSERT_TRUE(read_ifc_model(framed, offset, 1).has_value());
  EXPECT_EQ(offset, framed.size() - 1);
  // A failed read leaves the offset where it was.
  std::size_t bad = 0;
  EXPECT_FALSE(read_ifc_model(framed, bad).has_value());
  EXPECT_EQ(bad, 0u);
}

// A chain of Boolean solids `levels` deep, each holding the next as operand_a.
SolidShape boolean_chain(std::size_t levels) {
  SolidShape solid{FacetedBrep{{{0, 0, 0}}, {{0, 0, 0}}}};
  for (std::size_t k = 0; k < levels; ++k) {
    BooleanResult b;
    b.op = IfcBooleanOp::Intersection;
    b.operand_a = SolidOperand(std::move(solid));
    solid = SolidShape{std::move(b)};
  }
  return solid;
}

IfcModel model_with_solid_depth(std::size_t levels) {
  BuildingElement e;
  e.ifc_type = "IFCWALL";
  e.name = "deep";
  e.edit_links().solid_shape = boolean_chain(levels);
  IfcModel m;
  m.entities.push_back(Project{});
  m.entities.push_back(std::move(e));
  return m;
}

TEST(IfcModelRoundTrip, ModelsAsDeepAsTheReaderReadsRoundTripAndDeeperOnesAreNotStored) {
  // Model, entities, entity, then two levels per Boolean solid and the
  // faceted solid's map, body, vertex list and vertex: 3 + 2n + 4.
  const std::size_t deepest = (kMaxIfcModelNesting - 7) / 2;
  const IfcModel fits = model_with_solid_depth(deepest);
  EXPECT_EQ(ifc_model_nesting(fits), kMaxIfcModelNesting - 1);
  const auto bytes = encode_ifc_model(fits);
  ASSERT_TRUE(bytes.has_value());
  const auto back = decode_ifc_model(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, fits);

  // One level more of enclosing snapshot still fits; two do not.
  EXPECT_TRUE(encode_ifc_model(fits, MsgpackFieldNames::Off, 1).has_value());
  EXPECT_FALSE(encode_ifc_model(fits, MsgpackFieldNames::Off, 2).has_value());
  // Written in runs of one entity on the pool, the same.
  EXPECT_TRUE(encode_ifc_model_pieces(fits, MsgpackFieldNames::Off, 1, 1).has_value());
  EXPECT_FALSE(encode_ifc_model_pieces(fits, MsgpackFieldNames::Off, 2, 1).has_value());

  const IfcModel too_deep = model_with_solid_depth(deepest + 1);
  EXPECT_EQ(ifc_model_nesting(too_deep), kMaxIfcModelNesting + 1);
  EXPECT_FALSE(encode_ifc_model(too_deep).has_value());
  // Its bytes, written anyway, are what the reader refuses.
  std::vector<std::uint8_t> raw;
  MsgpackWriter w(raw);
  write_ifc_model(too_deep, w);
  const auto refused = decode_ifc_model(raw);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "depth limit exceeded");
}

TEST(IfcModelRoundTrip, NestingCountsEveryArrayAndMapOfTheStoredForm) {
  // The writer's nesting must be what the reader meets, for every shape the
  // random models take, or a model the writer stores could be refused.
  for (std::uint64_t seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    const IfcModel model = RandomModel(seed).make();
    for (const auto names : {MsgpackFieldNames::Off, MsgpackFieldNames::On}) {
      const std::size_t nesting = ifc_model_nesting(model, names);
      std::vector<std::uint8_t> bytes;
      MsgpackWriter w(bytes, names);
      write_ifc_model(model, w);
      std::size_t offset = 0;
      EXPECT_TRUE(read_ifc_model(bytes, offset, kMaxIfcModelNesting - nesting).has_value());
      offset = 0;
      const auto refused = read_ifc_model(bytes, offset, kMaxIfcModelNesting - nesting + 1);
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error().text(), "depth limit exceeded");
    }
  }
}

TEST(IfcModelRoundTrip, DeepOperandTreesCopyCompareAndDropWithoutRecursing) {
  // Far deeper than any stack holds one frame per level.
  const SolidShape deep = boolean_chain(30'000);
  const SolidShape copy = deep;
  EXPECT_EQ(copy, deep);
  IfcModel m = model_with_solid_depth(0);
  std::get<BuildingElement>(m.entities[1]).edit_links().solid_shape = deep;
  EXPECT_FALSE(encode_ifc_model(m).has_value());
  EXPECT_GT(ifc_model_nesting(m), 60'000u);
}

// python3-msgpack, which nobody here wrote, must decode every byte string we
// write to the structure we meant: repacking its decoded value gives our
// bytes back (floats as float64, shortest integer and string headers), and
// the Project entity decodes to the list it should.
TEST(IfcModelRoundTrip, PythonMsgpackDecodesWhatWeWrite) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ifc_model_python_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::size_t files = 0;
  for (std::uint64_t seed = 0; seed < 60; ++seed) {
    for (const auto names : {MsgpackFieldNames::Off, MsgpackFieldNames::On}) {
      const auto bytes = encode(RandomModel(seed).make(), names);
      std::ofstream(dir / (std::to_string(files++) + ".bin"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
  }
  const auto deep = encode(model_with_solid_depth(200), MsgpackFieldNames::Off);
  std::ofstream(dir / (std::to_string(files++) + ".bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(deep.data()), static_cast<std::streamsize>(deep.size()));
  const std::filesystem::path script = dir / "check.py";
  std::ofstream(script) << R"(import glob, sys
import msgpack
bad = 0
for path in sorted(glob.glob(sys.argv[1] + "/*.bin")):
    data = open(path, "rb").read()
    value = msgpack.unpackb(data, raw=False, strict_map_key=False)
    if msgpack.packb(value, use_bin_type=True) != data:
        print("differs:", path); bad += 1
    entities = value["entities"] if isinstance(value, dict) else value[2]
    first = entities[0]
    if isinstance(first, list):
        # Tags as their index, repeated texts as their position in the table.
        table = value[10]
        ok = first[0] == 0 and len(first) == 4 and len(value) == 11
        ok = ok and all(isinstance(t, str) for t in table) and len(set(table)) == len(table)
        for e in entities:
            if e[0] == 2 and not (isinstance(e[1], int) and e[1] < len(table)):
                ok = False
    else:
        ok = first["kind"] == "Project" and list(first)[:1] == ["kind"] and len(first) == 4
        ok = ok and value["texts"] == []
    if not ok:
        print("project:", path, first); bad += 1
print("checked", len(glob.glob(sys.argv[1] + "/*.bin")))
sys.exit(1 if bad else 0)
)";
  // The Debian interpreter, where python3-msgpack is installed.
  const std::string command = "/usr/bin/python3 " + script.string() + " " + dir.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) output += buf;
  const int status = ::pclose(pipe);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("checked " + std::to_string(files)), std::string::npos) << output;
}

}  // namespace
}  // namespace quelmar
