// The other definition of first_module.cpp's class.
namespace odr_clash {

struct Extent {
  double width;
  double height;
  int area() const { return static_cast<int>(width * height); }
};

int second_area(const Extent& extent) { return extent.area(); }

}  // namespace odr_clash
