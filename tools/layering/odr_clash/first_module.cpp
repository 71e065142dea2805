// One of two modules that define one class name differently (the other is
// second_module.cpp): the one-definition check must refuse them linked together.
#include <string>

namespace odr_clash {

struct Extent {
  int width;
  std::string label;
  int area() const { return width * static_cast<int>(label.size()); }
};

int first_area(const Extent& extent) { return extent.area(); }

}  // namespace odr_clash
