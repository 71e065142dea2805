// The imported model's source id, recomputed by Python's json and hashlib
// from the same elements and meshes.

#include "src/review_issues/imported_source.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

TEST(ImportedSource, OnlyTheFiveImportExtensionsInAnyCase) {
  struct Case {
    const char* path;
    bool imported;
  };
  // The paths need not exist, as only their text is examined. The refused rows cover an earlier
  // extension before the last dot, a name that is only a leading dot and letters, a name without a
  // dot, and a dot in a directory.
  for (const Case& c : std::initializer_list<Case>{{"/m/Scan.GLB", true},
                                                   {"/m/a.gltf", true},
                                                   {"house.Ifc", true},
                                                   {"part.obj", true},
                                                   {"x.sTl", true},
                                                   {"/m/scan.glb.rvt", false},
                                                   {"/m/.stl", false},
                                                   {"/m/stl", false},
                                                   {"/m.ifc/model.rvt", false}})
    EXPECT_EQ(imported_model_path(c.path), c.imported) << c.path;
}

// Must agree value for value with the Python data below; a change on one side needs the same
// change on the other. The fractions, such as 0.125 and 10.25, are exact in binary, so float and
// double hold them without rounding.
Model imported_model() {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh a;
  a.positions = {0.5f, 1.25f, -2.0f, 3.5f, 0.75f, 9.0f, 1.0f, 2.0f, 3.0f};
  a.indices = {0, 1, 2};
  // A mesh without data still counts: it adds two zero counts, 16 bytes, to the digest.
  quelmar::GeometryMesh empty;
  geometry->meshes = {a, empty};
  model.catalog.geometry = geometry;
  Element wall(7, {MeshPlacement{.mesh_index = 0,
                                 .transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10.5, -2.25, 0.125}}});
  wall.ifc = "IFCWALL";
  // Quotes and Cyrillic letters check escaping and raw UTF-8 output, which the script matches with
  // ensure_ascii=False.
  wall.name = "Стена \"наружная\"";
  wall.level = 3;
  wall.lo = {0.5, -1.5, 0};
  // Has to come out as null, so the script defines nan as None.
  wall.hi = {10.25, 1.5, std::numeric_limits<double>::quiet_NaN()};
  wall.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 9.5, 0.75};
  // One parameter of each kind. The ids fall from -1001 to -1004 and the script lists them in that
  // same order, so sorting them on output would break the match.
  wall.params = {{-1001, ParamValue{ParamValue::Double{2.5}}},
                 {-1002, ParamValue{ParamValue::Text{"A-1"}}},
                 {-1003, ParamValue{ParamValue::Int{-4}}},
                 {-1004, ParamValue{ParamValue::Id{12}}}};
  wall.type_id = 40;
  // Covers what the wall does not: no parts, no level, no wall line, no type, but an insert.
  Element column(2, {});
  column.ifc = "IFCCOLUMN";
  column.insert = std::array<double, 4>{1.5, 2.5, 0.0, 0.5};
  // Element 7 goes in before element 2, while the script expects 2 first, so the map's ordering is
  // tested too.
  model.elements.emplace(wall.id, wall);
  model.elements.emplace(column.id, column);
  return model;
}

// The same model as plain data, serialised by Python itself.
constexpr std::string_view kPythonDigest = R"(
import hashlib, json, struct, sys
nan = None
def part(mesh_index, transform): return {"mesh_index": mesh_index, "transform": transform}
elements = {
  "2": {"id": 2, "ifc": "IFCCOLUMN", "name": "", "level": None, "parts": [],
        "lo": [0.0, 0.0, 0.0], "hi": [0.0, 0.0, 0.0], "insert": [1.5, 2.5, 0.0, 0.5],
        "wall_line": None, "params": [], "type_id": None},
  "7": {"id": 7, "ifc": "IFCWALL", "name": "Стена \"наружная\"", "level": 3,
        "parts": [part(0, [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 10.5, -2.25, 0.125])],
        "lo": [0.5, -1.5, 0.0], "hi": [10.25, 1.5, nan], "insert": None,
        "wall_line": {"start": [0.0, 0.0, 0.0], "end": [10.0, 0.0, 0.0], "height": 9.5, "thickness": 0.75},
        "params": [[-1001, {"Double": 2.5}], [-1002, {"Text": "A-1"}], [-1003, {"Int": -4}], [-1004, {"Id": 12}]],
        "type_id": 40},
}
meshes = [([0.5, 1.25, -2.0, 3.5, 0.75, 9.0, 1.0, 2.0, 3.0], [0, 1, 2]), ([], [])]
sha = hashlib.sha256(b"DORVEK imported review source v1\0")
sha.update(json.dumps(elements, separators=(",", ":"), ensure_ascii=False).encode("utf-8"))
for positions, indices in meshes:
    sha.update(struct.pack("<Q", len(positions)) + struct.pack("<%df" % len(positions), *positions))
    sha.update(struct.pack("<Q", len(indices)) + struct.pack("<%dI" % len(indices), *indices))
print(sha.hexdigest())
)";

TEST(ImportedSource, DigestMatchesPythonsJsonAndHashlib) {
  const auto digest = imported_model_digest(imported_model());
  ASSERT_TRUE(digest) << digest.error();
  // The process id keeps test processes running at the same time from sharing one script file.
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() /
      ("dorvek_imported_source_" + std::to_string(::getpid()) + ".py");
  // The temporary stream is closed at the end of this statement, so the whole script is on disk
  // before Python starts.
  std::ofstream(script) << kPythonDigest;
  const std::string command = "python3 '" + script.string() + "'";
  // The deleter closes the pipe and waits for the child, also when an assertion below leaves the
  // test early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  // Room for 64 digits, the newline and the terminating zero, 66 characters in all.
  char line[80] = {};
  // Blocks until the script prints or ends, so by the next line Python has read the file and it
  // can be removed. If Python cannot run, nothing arrives and the test stops here.
  ASSERT_TRUE(std::fgets(line, sizeof line, pipe.get()));
  std::filesystem::remove(script);
  // fgets keeps the line's newline, hence the one added to the digest.
  EXPECT_EQ(*digest + "\n", std::string(line));

  // Any change of an element or of a mesh moves the digest.
  Model renamed = imported_model();
  renamed.elements.at(7).name = "Стена";
  EXPECT_NE(imported_model_digest(renamed), digest);
  Model moved = imported_model();
  // The geometry is changed in a copy of its own, which then replaces the model's pointer.
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*moved.catalog.geometry);
  // Takes one coordinate of the first mesh from 0.75 to 1.25 and leaves the counts alone, so the
  // mesh bytes themselves must make the difference.
  geometry->meshes[0].positions[4] += 0.5f;
  moved.catalog.geometry = geometry;
  EXPECT_NE(imported_model_digest(moved), digest);
}

}  // namespace
}  // namespace dorvek
