// The element id sets of hidden categories, isolated clash pairs and pinned
// elements.

#include "src/model/element_id_sets.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

std::map<ElementId, Element> elements_of(
    std::initializer_list<std::pair<ElementId, std::string>> list) {
  std::map<ElementId, Element> out;
  for (const auto& [id, ifc] : list) {
    Element e;
    e.id = id;
    e.ifc = ifc;
    out[id] = e;
  }
  return out;
}

TEST(ElementIdSets, HiddenCategoriesPairIsolationAndPinnedElements) {
  const auto elements = elements_of({{1, "IFCWALL"}, {2, "IFCDOOR"}, {3, "IFCWALLSTANDARDCASE"}});
  ElementIdSet hidden = {99};  // the view's own hidden ids stay
  collect_category_hidden_ids(elements, {"Стены", "двери"}, hidden);
  EXPECT_EQ(hidden, (ElementIdSet{99, 1, 3}));  // letter case must match exactly

  ElementIdSet outside;
  collect_ids_outside_pair(elements, {2, 7}, outside);
  EXPECT_EQ(outside, (ElementIdSet{1, 3}));
  ElementIdSet all;
  collect_ids_outside_pair(elements, {70, 71}, all);
  EXPECT_EQ(all.size(), 3u);

  std::map<ElementId, quelmar::ElementInfo> infos;
  infos[1].pinned = true;
  infos[2].pinned = false;
  infos[3];                // pinned unknown
  infos[4].pinned = true;  // not an element of the model
  ElementIdSet pinned;
  collect_pinned_ids(elements, infos, pinned);
  EXPECT_EQ(pinned, (ElementIdSet{1}));
  collect_pinned_ids(elements, {}, pinned);
  EXPECT_EQ(pinned.size(), 1u);
}

// Facts of ids the model does not hold stand before, between and after its
// elements (negative ids first): only the model's pinned ones count.
TEST(ElementIdSets, PinnedElementsAmongFactsOfOtherIds) {
  const auto elements =
      elements_of({{-7, "IFCWALL"}, {2, "IFCDOOR"}, {5, "IFCSLAB"}, {9, "IFCWALL"}});
  std::map<ElementId, quelmar::ElementInfo> infos;
  for (const ElementId id : {-9, -7, 3, 5, 12}) infos[id].pinned = true;
  infos[9].pinned = false;
  ElementIdSet pinned;
  collect_pinned_ids(elements, infos, pinned);
  EXPECT_EQ(pinned, (ElementIdSet{-7, 5}));
  infos[9].pinned = true;
  infos.erase(12);
  pinned.clear();
  collect_pinned_ids(elements, infos, pinned);
  EXPECT_EQ(pinned, (ElementIdSet{-7, 5, 9}));  // the last element's own fact
  // Read from a catalogue's facts, walked as they come.
  quelmar::ModelGeometry catalogue;
  catalogue.infos = infos;
  ElementIdSet from_catalogue;
  collect_pinned_ids_of_catalogue(elements, catalogue, from_catalogue);
  EXPECT_EQ(from_catalogue, pinned);
}

}  // namespace
}  // namespace dorvek
