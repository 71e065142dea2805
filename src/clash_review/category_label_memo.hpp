#pragma once

// The category label of an IFC class, remembered across the lines of one
// export: a report names a handful of classes thousands of times, and each
// fresh lookup walks a chain of some forty text comparisons.

#include <array>
#include <string>
#include <string_view>

namespace dorvek {

class CategoryLabelMemo {
 public:
  // The label of `ifc_class`; the class text must outlive the memo (the
  // exports pass the model's own element texts).
  std::string_view label(std::string_view ifc_class) { return entry(ifc_class).label; }
  // The label as a CSV field, quoted when it must be.
  std::string_view csv_label(std::string_view ifc_class) { return entry(ifc_class).csv; }

 private:
  struct Entry {
    std::string_view ifc_class;
    std::string_view label;
    std::string csv;
  };
  const Entry& entry(std::string_view ifc_class);

  std::array<Entry, 16> entries_{};
  std::size_t used_ = 0;
  std::size_t next_ = 0;  // the entry a new class replaces once all are used
};

}  // namespace dorvek
