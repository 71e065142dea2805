#include "quelmar/schema/class_list.hpp"

#include <stdexcept>

namespace quelmar {

FieldDef::FieldDef(const FieldDef& other)
    : name(other.name),
      element(other.element ? std::make_unique<FieldDef>(*other.element) : nullptr),
      type_code(other.type_code),
      count(other.count),
      class_ref(other.class_ref) {}

FieldDef& FieldDef::operator=(const FieldDef& other) {
  if (this != &other) *this = FieldDef(other);
  return *this;
}

const std::string& FieldDef::name_text() const {
  static const std::string empty;
  return name ? *name : empty;
}

bool operator==(const FieldDef& a, const FieldDef& b) {
  if (a.name_text() != b.name_text() || a.type_code != b.type_code || a.count != b.count ||
      a.class_ref != b.class_ref || static_cast<bool>(a.element) != static_cast<bool>(b.element))
    return false;
  return !a.element || *a.element == *b.element;
}

ClassIndex::ClassIndex(std::vector<std::uint8_t> stream, bool has_dictionary,
                       std::vector<ClassHead> heads, std::vector<ClassRecordSpan> records,
                       std::string names)
    : stream_(std::move(stream)),
      has_dictionary_(has_dictionary),
      heads_(std::move(heads)),
      records_(std::move(records)),
      names_(std::move(names)),
      slots_(std::make_unique<std::atomic<std::uintptr_t>[]>(heads_.size())),
      decoded_(records_.size()) {}

ClassIndex::~ClassIndex() = default;

const ClassDef& ClassList::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("ClassList::at");
  return (*this)[i];
}

std::vector<ClassDef>& ClassList::own() {
  if (index_) {
    std::vector<ClassDef> classes;
    classes.reserve(index_->size());
    for (std::size_t i = 0; i < index_->size(); ++i) {
      bool decoded = false;
      classes.push_back(index_->get(i, decoded));
    }
    owned_ = std::move(classes);
    index_.reset();
  }
  return owned_;
}

bool operator==(const ClassList& a, const ClassList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

}  // namespace quelmar
