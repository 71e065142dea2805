#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/ifc_import/ifc_tables.hpp"
#include "src/model/ifc_import/step_file.hpp"

namespace dorvek {
namespace {

// Every real IFC file reads into a table whose references name entities of
// the same file (a few dangling ones are tolerated: some tools write them),
// with a project, and the statements it skipped are a small share.
TEST(StepFileCorpus, EveryRealIfcFileReads) {
  for (const auto& path : quelmar::corpus::ifc_paths()) {
    const auto bytes = quelmar::corpus::read_file_bytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    const std::string text = decode_step_text(bytes);
    std::string error;
    const auto file = scan_step_entities(text, &error);
    ASSERT_TRUE(file) << path.filename() << ": " << error;
    std::size_t refs = 0, dangling = 0, projects = 0;
    const auto walk = [&](const auto& self, const StepValue& v) -> void {
      if (const auto id = v.as_ref()) {
        ++refs;
        if (!file->entity(*id)) ++dangling;
      } else if (const auto* list = v.as_list()) {
        for (const StepValue& item : *list) self(self, item);
      }
    };
    for (const auto& [id, entity] : file->entities()) {
      if (entity.class_name == "IFCPROJECT") ++projects;
      for (const StepValue& a : entity.attributes) walk(walk, a);
    }
    EXPECT_EQ(projects, 1u) << path.filename();
    EXPECT_GT(refs, 0u) << path.filename();
    EXPECT_LE(dangling * 100, refs) << path.filename() << ": " << dangling << " of " << refs;
    // Statements: every "#digits=" at a line start is one entity, except the
    // complex instances "#digits=(" the reader skips by design.
    std::set<std::string> statements;
    for (std::size_t i = 0; (i = text.find("\n#", i)) != std::string::npos; ++i) {
      std::size_t k = i + 2;
      while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
      const std::string id = text.substr(i + 2, k - i - 2);
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      if (id.empty() || k >= text.size() || text[k] != '=') continue;
      ++k;
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      if (k < text.size() && text[k] != '(') statements.insert(id);
    }
    EXPECT_EQ(file->size(), statements.size()) << path.filename();
  }
}

// The storeys and length units of the real files are what their own unit
// and storey statements say: a plausible unit (millimetres, metres, inches
// or feet), storeys sorted and within 1 km of the ground, and every storey
// statement of the file read.
TEST(StepFileCorpus, StoreysAndLengthUnitsOfRealFiles) {
  std::size_t storeys_seen = 0;
  for (const auto& path : quelmar::corpus::ifc_paths()) {
    const auto file =
        scan_step_entities(decode_step_text(quelmar::corpus::read_file_bytes(path)), nullptr);
    ASSERT_TRUE(file) << path.filename();
    const double factor = ifc_length_factor(*file);
    const bool known = std::abs(factor - 0.001 / 0.3048) < 1e-12 ||
                       std::abs(factor - kFeetPerMetre) < 1e-12 ||
                       std::abs(factor - 1.0 / 12) < 1e-12 || factor == 1.0;
    EXPECT_TRUE(known) << path.filename() << ": " << factor;
    std::size_t statements = 0;
    for (const auto& [id, entity] : file->entities())
      statements += entity.class_name == "IFCBUILDINGSTOREY" ? 1 : 0;
    const auto storeys = read_ifc_storeys(*file, factor);
    EXPECT_EQ(storeys.size(), statements) << path.filename();
    for (std::size_t i = 0; i < storeys.size(); ++i) {
      EXPECT_FALSE(storeys[i].name.empty()) << path.filename();
      EXPECT_LT(std::abs(storeys[i].elevation_feet), 1000 * kFeetPerMetre) << path.filename();
      if (i > 0) {
        EXPECT_LE(storeys[i - 1].elevation_feet, storeys[i].elevation_feet);
      }
    }
    storeys_seen += storeys.size();
    const IfcSpatialRelations relations = collect_spatial_relations(*file);
    for (const auto& [element, structure] : relations.container_of)
      EXPECT_TRUE(file->entity(structure)) << path.filename() << " #" << element;
  }
  EXPECT_GT(storeys_seen, 0u);
}

}  // namespace
}  // namespace dorvek
