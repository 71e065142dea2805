#include "src/app/place_component/family_instance_catalogue.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/schema/builtin_names.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// A model over a real file in which every listed element is a typed,
// catalogued instance with a name: the catalogue then lists every instance
// record of a placeable category.
Model model_over(const std::string& name) {
  Model model;
  model.baseline_rvt_bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  auto file = quelmar::RvtFile::open_bytes(model.baseline_rvt_bytes);
  EXPECT_TRUE(file) << name;
  if (!file) return model;
  auto table = quelmar::read_element_table(*file);
  EXPECT_TRUE(table) << name;
  if (!table) return model;
  constexpr std::int64_t type_id = -77;
  model.names[type_id] = "Type";
  for (const std::int64_t id : table->ids) {
    model.catalog.element_types[id] = type_id;
    model.catalog.catalogued_instances.insert(id);
    model.names[id] = "E" + std::to_string(id);
  }
  return model;
}

TEST(FamilyInstanceCatalogue, AnUntypedModelReadsNothing) {
  Model model;
  model.baseline_rvt_bytes = {1, 2, 3};  // never opened
  const auto rows = read_family_instance_catalogue(model);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
}

TEST(FamilyInstanceCatalogue, ADamagedFileGivesItsErrorText) {
  Model model;
  model.catalog.element_types[5] = 6;
  model.baseline_rvt_bytes = {1, 2, 3};
  const auto rows = read_family_instance_catalogue(model);
  ASSERT_FALSE(rows);
  EXPECT_FALSE(rows.error().empty());
}

// Real projects, 4-byte and 8-byte ids.
TEST(FamilyInstanceCatalogue, ListsPlaceableInstancesOfRealProjects) {
  struct Case {
    const char* name;
    const char* present;  // a category the project evidently holds
  };
  for (const auto& [name, present] : {Case{"2019_LittleHouse.rvt", "OST_Doors"},
                                      Case{"2023_02-03_OfficeLayout.rvt", "OST_Furniture"},
                                      Case{"2025_02-03_OfficeLayout.rvt", "OST_Furniture"}}) {
    Model model = model_over(name);
    // Untyped or unnamed elements are never listed.
    const std::int64_t untyped = model.catalog.element_types.begin()->first;
    model.catalog.element_types.erase(untyped);
    const auto rows = read_family_instance_catalogue(model);
    ASSERT_TRUE(rows) << name << ": " << rows.error();
    std::map<std::string, int> by_category;
    for (const auto& row : *rows) {
      EXPECT_NE(row.id, untyped);
      const auto category =
          quelmar::builtin_category_name(static_cast<std::int32_t>(row.category_id));
      ASSERT_TRUE(category) << row.label;
      ++by_category[std::string(*category)];
      EXPECT_EQ(row.label, "Type: E" + std::to_string(row.id));
    }
    EXPECT_TRUE(std::is_sorted(rows->begin(), rows->end(), [](const auto& a, const auto& b) {
      return a.label != b.label ? a.label < b.label : a.id < b.id;
    }));
    std::string summary;
    for (const auto& [category, count] : by_category)
      summary += category + "=" + std::to_string(count) + " ";
    std::cout << name << ": " << rows->size() << " instances: " << summary << "\n";
    EXPECT_GT(by_category[present], 0) << name << " " << present;
  }
}

// A model read from its file, as the editor opens one: the document is in
// `source` alone and the elements carry their types. The catalogue used to
// read only a hand-made model's byte copy and its list of instances, so for
// every opened project it failed ("Not a Revit file") or listed nothing, and
// every placement fell back to the editor's own families. It lists the
// instances of loaded families, never the system types of walls.
TEST(FamilyInstanceCatalogue, AModelReadFromItsFileListsItsFamilyInstances) {
  auto read = Model::from_rvt_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2019_LittleHouse.rvt")),
      "2019_LittleHouse.rvt");
  ASSERT_TRUE(read) << read.error();
  const Model& model = read->first;
  ASSERT_TRUE(model.baseline_rvt_bytes.empty());
  const auto rows = read_family_instance_catalogue(model);
  ASSERT_TRUE(rows) << rows.error();
  std::set<std::string> categories;
  for (const auto& row : *rows) {
    categories.insert(
        std::string(*quelmar::builtin_category_name(static_cast<std::int32_t>(row.category_id))));
    const Element* element = model.element(row.id);
    ASSERT_TRUE(element && element->type_id) << row.label;
    EXPECT_TRUE(model.catalog.geometry->type_family.contains(*element->type_id)) << row.label;
    EXPECT_EQ(row.label, model.element_display_name(*element));
  }
  EXPECT_TRUE(categories.contains("OST_Furniture"));
  EXPECT_TRUE(categories.contains("OST_Columns"));
  EXPECT_FALSE(std::any_of(rows->begin(), rows->end(),
                           [](const auto& row) { return row.label.starts_with("Basic wall"); }));
}

}  // namespace
}  // namespace dorvek
