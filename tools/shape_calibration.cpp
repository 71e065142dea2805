// rvt-shape-calibration MANIFEST.tsv FILE...: the floor and roof
// calibrations lifted from every floor and roof of each FILE
// (lift_floor_calibration, lift_roof_calibration), written to standard
// output as the C++ source of the tables the library ships. Each FILE's
// name, origin and licence come from its row of the manifest; a FILE the
// manifest does not list is no source (its terms are not known). Every
// candidate that does not fit is named in the source's comment with the
// reason, so the table says what was tried. Exit code 1 when a FILE is not
// in the manifest or does not open, 2 for a wrong command line.

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/native_creation/floor_calibration.hpp"
#include "quelmar/native_creation/roof_calibration.hpp"
#include "quelmar/native_creation/stored_definitions.hpp"
#include "quelmar/schema/file_records.hpp"
#include "tools/cpp_string_literal.hpp"

using tools::quoted;

namespace {

// One manifest row reduced to the two texts passed to both lift calls; the file's bare name is the
// map key, not a field here.
struct Origin {
  std::string name;  // the file with where it was published
  std::string licence;
};

// Reads the manifest into a map keyed by its first column. A path that does not open gives an
// empty map, so main then rejects the first FILE as unlisted. When a name occurs twice, the later
// row wins.
std::map<std::string, Origin> read_manifest(const char* path) {
  std::map<std::string, Origin> out;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header row
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    // Column 7 is read below, so eight cells are needed. getline yields no cell after a final tab,
    // so a row that ends with an empty eighth column counts seven and is skipped too.
    if (cells.size() < 8) continue;
    // With first cell a.rvt and cells 4 to 6 holding P, Q and R, the name becomes "a.rvt (P, Q at
    // R)".
    out[cells[0]] = {cells[0] + " (" + cells[4] + ", " + cells[5] + " at " + cells[6] + ")",
                     cells[7]};
  }
  return out;
}

// Only '/' separates folders: "in/a.rvt" gives "a.rvt", and so does "other/a.rvt", so both find
// the same manifest row.
std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the bytes as a C++ array, sixteen to a line; 17 bytes take two lines. The comma after the
// last byte is legal in an initializer.
void print_bytes(const char* name, const std::vector<std::uint8_t>& bytes) {
  std::printf("constexpr std::uint8_t %s[] = {", name);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    std::printf("%s0x%02x,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
  std::printf("\n};\n\n");
}

// Builds a nested initializer such as {{7, 9u},{8, 10u},} from the ids and crcs; an empty list
// gives {}.
std::string digests(const std::vector<quelmar::DefinitionDigest>& list) {
  std::string out = "{";
  for (const auto& d : list)
    out += "{" + std::to_string(d.id) + ", " + std::to_string(d.crc) + "u},";
  return out + "}";
}

// Seventeen significant digits bring each double back exactly when the generated source is
// compiled. A number takes at most 24 characters, so four with their separators and braces need
// 104, within the buffer.
std::string rectangle(const std::array<double, 4>& r) {
  char text[128];
  std::snprintf(text, sizeof text, "{%.17g, %.17g, %.17g, %.17g}", r[0], r[1], r[2], r[3]);
  return text;
}

// Flat leaves the switch and shares the final return with any value outside the enumerators.
// Having no default lets a compiler warn when a new form is not handled.
const char* form_name(quelmar::RoofForm form) {
  switch (form) {
    case quelmar::RoofForm::GableAlongX: return "RoofForm::GableAlongX";
    case quelmar::RoofForm::GableAlongY: return "RoofForm::GableAlongY";
    case quelmar::RoofForm::Hip: return "RoofForm::Hip";
    case quelmar::RoofForm::Flat: break;
  }
  return "RoofForm::Flat";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rvt-shape-calibration MANIFEST.tsv FILE...\n");
    return 2;
  }
  const auto manifest = read_manifest(argv[1]);
  std::vector<std::string> tried;
  std::vector<quelmar::FloorCalibration> floors;
  std::vector<quelmar::RoofCalibration> roofs;
  // Everything for standard output is printed after this loop, so an early return here leaves no
  // partial source behind.
  for (int i = 2; i < argc; ++i) {
    const std::string file_name = base_name(argv[i]);
    const auto origin = manifest.find(file_name);
    if (origin == manifest.end()) {
      std::fprintf(stderr, "%s: not in the manifest, its terms are not known\n", argv[i]);
      return 1;
    }
    auto file = quelmar::RvtFile::open_path(argv[i]);
    if (!file) {
      std::fprintf(stderr, "%s: %s\n", argv[i], file.error().display().c_str());
      return 1;
    }
    const auto& [name, licence] = origin->second;
    auto classes = quelmar::class_table(*file);
    // Unlike a FILE that does not open, a class table that fails only adds a line to the tried
    // list, and the run goes on.
    if (!classes) {
      tried.push_back(file_name + ": " + classes.error().display());
      continue;
    }
    const quelmar::NativeRecordLookup lookup(*file, **classes);
    auto floor_ids = quelmar::elements_of_classes(lookup, {"Floor"});
    auto roof_ids = quelmar::elements_of_classes(lookup, {"Roof", "ProfileRoof"});
    if (!floor_ids || !roof_ids) {
      // When both lookups fail, only the floor error is recorded.
      tried.push_back(file_name + ": " +
                      (floor_ids ? roof_ids.error() : floor_ids.error()).display());
      continue;
    }
    // Without this line such a file would leave no trace in the generated comment, since both
    // loops below would run zero times.
    if (floor_ids->empty() && roof_ids->empty()) tried.push_back(file_name + ": no floor or roof");
    for (const std::int64_t id : *floor_ids) {
      auto lifted = quelmar::lift_floor_calibration(*file, id, name, licence);
      // The move empties the calibration but not the result around it, so the test for "taken"
      // below still holds.
      if (lifted) floors.push_back(std::move(*lifted));
      tried.push_back(file_name + ": floor " + std::to_string(id) + ": " +
                      (lifted ? "taken" : lifted.error().display()));
    }
    for (const std::int64_t id : *roof_ids) {
      auto lifted = quelmar::lift_roof_calibration(*file, id, name, licence);
      if (lifted) roofs.push_back(std::move(*lifted));
      tried.push_back(file_name + ": roof " + std::to_string(id) + ": " +
                      (lifted ? "taken" : lifted.error().display()));
    }
  }

  std::printf(
      "// clang-format off\n"
      "// Generated by tools/shape_calibration.cpp (tools/shape_calibration.sh); regenerate\n"
      "// rather than edit. Every floor and roof of these files was tried:\n");
  for (const std::string& line : tried) std::printf("//   %s\n", line.c_str());
  std::printf(
      "#include \"quelmar/native_creation/floor_calibration.hpp\"\n"
      "#include \"quelmar/native_creation/roof_calibration.hpp\"\n\n"
      "#include <iterator>\n#include <vector>\n\nnamespace quelmar {\n");
  // The arrays go in an unnamed namespace, opened and closed under this one condition. With
  // nothing lifted it is left out, and both functions below are still written, with empty tables.
  if (!floors.empty() || !roofs.empty()) {
    std::printf("namespace {\n\n");
    // The index in each array's name is the position in the vector; the table rows below rebuild
    // the same name from the same index, so the order must not change in between.
    for (std::size_t k = 0; k < floors.size(); ++k)
      print_bytes(("kFloor" + std::to_string(k)).c_str(), floors[k].prototype.records);
    for (std::size_t k = 0; k < roofs.size(); ++k)
      print_bytes(("kRoof" + std::to_string(k)).c_str(), roofs[k].prototype.records);
    std::printf("}  // namespace\n");
  }
  // The generated table is a function-local static, so the span returned over it stays valid after
  // the call.
  std::printf(
      "\nstd::span<const FloorCalibration> shipped_floor_calibrations() {\n"
      "  static const std::vector<FloorCalibration> table = {\n");
  for (std::size_t k = 0; k < floors.size(); ++k) {
    const auto& c = floors[k];
    // The values fill the struct by position, so their order must follow the member order of
    // FloorCalibration, with the prototype's records, class table digest and definitions in the
    // inner braces. The strings behind c_str() are temporaries that last until printf returns.
    std::printf(
        "      {%s, %s, %lld, %lld, %.17g, %.17g, %lld, %s,\n"
        "       {{std::begin(kFloor%zu), std::end(kFloor%zu)}, %uu, %s}},\n",
        quoted(c.source).c_str(), quoted(c.licence).c_str(),
        static_cast<long long>(c.floor_type_id), static_cast<long long>(c.level_id),
        c.level_elevation, c.thickness, static_cast<long long>(c.first_element),
        rectangle(c.rectangle).c_str(), k, k, c.prototype.class_table_digest,
        digests(c.prototype.definitions).c_str());
  }
  std::printf(
      "  };\n  return table;\n}\n\n"
      "std::span<const RoofCalibration> shipped_roof_calibrations() {\n"
      "  static const std::vector<RoofCalibration> table = {\n");
  for (std::size_t k = 0; k < roofs.size(); ++k) {
    const auto& c = roofs[k];
    // Same layout as a floor row, except that the form follows the licence, and plane elevation
    // and pitch stand where the floor has level elevation and thickness.
    std::printf(
        "      {%s, %s, %s, %lld, %lld, %.17g, %.17g, %lld, %s,\n"
        "       {{std::begin(kRoof%zu), std::end(kRoof%zu)}, %uu, %s}},\n",
        quoted(c.source).c_str(), quoted(c.licence).c_str(), form_name(c.form),
        static_cast<long long>(c.roof_type_id), static_cast<long long>(c.level_id),
        c.plane_elevation, c.pitch, static_cast<long long>(c.first_element),
        rectangle(c.rectangle).c_str(), k, k, c.prototype.class_table_digest,
        digests(c.prototype.definitions).c_str());
  }
  std::printf("  };\n  return table;\n}\n\n}  // namespace quelmar\n");
  return 0;
}
