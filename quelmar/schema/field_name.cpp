#include "quelmar/schema/field_name.hpp"

#include <functional>
#include <mutex>
#include <unordered_set>

namespace quelmar {

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// The names never go: a decoded record may outlive the class table that
// named its fields, and field names are few (a class table has some ten
// thousand distinct ones, at most 63 bytes each, and files share most of
// them). Left alive at exit on purpose, so that no object destroyed late
// finds its names gone.
struct KeptNames {
  std::mutex mutex;
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
};

KeptNames& kept_names() {
  static KeptNames* const names = new KeptNames;
  return *names;
}

}  // namespace

FieldName FieldName::of(std::string_view text) {
  KeptNames& names = kept_names();
  const std::lock_guard lock(names.mutex);
  auto found = names.texts.find(text);
  if (found == names.texts.end()) found = names.texts.emplace(text).first;
  return FieldName(&*found);
}

}  // namespace quelmar
