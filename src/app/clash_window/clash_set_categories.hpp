#pragma once

// The categories the custom check's set combo boxes offer: the model's
// element categories, listed again only when the model changed. Listing
// them walks and sorts every element's category, and the settings box is
// drawn every frame while it is open.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dorvek {

struct Model;

class ClashSetCategories {
 public:
  // The model's distinct category labels (untranslated, sorted), listed
  // when this is another model or another revision of it than last time.
  const std::vector<std::string>& of(const Model& model);

 private:
  bool listed_ = false;
  // Another model may come to the same address at the same revision: its
  // name and size tell it apart as well.
  const Model* model_ = nullptr;
  std::uint64_t revision_ = 0;
  std::string name_;
  std::size_t elements_ = 0;
  std::vector<std::string> names_;
};

}  // namespace dorvek
