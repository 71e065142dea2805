#include "quelmar/ifc/ifc_class_text.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace quelmar {
namespace {

// Every class the category, element-code and global-object tables give, the
// storeys' class and the classes the editor gives DirectShapes of a few
// built-in categories, sorted for a binary search.
constexpr std::array<std::string_view, 34> kClasses = {
    "IFCBEAM",
    "IFCBUILDINGELEMENTPART",
    "IFCBUILDINGELEMENTPROXY",
    "IFCBUILDINGSTOREY",
    "IFCCABLECARRIERSEGMENT",
    "IFCCOLUMN",
    "IFCCOVERING",
    "IFCCURTAINWALL",
    "IFCDOOR",
    "IFCDUCTSEGMENT",
    "IFCELECTRICAPPLIANCE",
    "IFCELEMENTASSEMBLY",
    "IFCFLOWCONTROLLER",
    "IFCFLOWSEGMENT",
    "IFCFLOWTERMINAL",
    "IFCFOOTING",
    "IFCFURNISHINGELEMENT",
    "IFCFURNITURE",
    "IFCGRID",
    "IFCLIGHTFIXTURE",
    "IFCMEMBER",
    "IFCPIPESEGMENT",
    "IFCRAILING",
    "IFCRAMP",
    "IFCREINFORCINGBAR",
    "IFCREINFORCINGMESH",
    "IFCROOF",
    "IFCSANITARYTERMINAL",
    "IFCSITE",
    "IFCSLAB",
    "IFCSPACE",
    "IFCSTAIR",
    "IFCWALL",
    "IFCWINDOW",
};
static_assert(std::is_sorted(kClasses.begin(), kClasses.end()) &&
                  std::adjacent_find(kClasses.begin(), kClasses.end()) == kClasses.end(),
              "the classes are sorted and listed once");

}  // namespace

SharedText ifc_class_text(std::string_view ifc_class) {
  // Made once and kept for the process, so that their shared copies count
  // no references (a copy's drop reads nothing of them). Never freed, not
  // even at exit: elements each owned their class before, and a model freed
  // late (by another static's end) still reads its elements' classes.
  static const auto* const lasting = [] {
    auto* texts = new std::array<std::string, kClasses.size()>;
    for (std::size_t i = 0; i < kClasses.size(); ++i) (*texts)[i] = std::string(kClasses[i]);
    return texts;
  }();
  const auto it = std::lower_bound(kClasses.begin(), kClasses.end(), ifc_class);
  if (it == kClasses.end() || *it != ifc_class) return SharedText(ifc_class);
  return SharedText::lasting((*lasting)[static_cast<std::size_t>(it - kClasses.begin())]);
}

const SharedText& proxy_class_text() {
  static const SharedText* const proxy = new SharedText(ifc_class_text("IFCBUILDINGELEMENTPROXY"));
  return *proxy;
}

}  // namespace quelmar
