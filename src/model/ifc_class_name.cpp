#include "src/model/ifc_class_name.hpp"

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace dorvek {
namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// Every name met in this process, each text once. Its node-based set keeps
// each text in place as it grows, so that the names' pointers stay good.
struct NameTable {
  std::mutex lock;
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
};

NameTable& name_table() {
  static NameTable table;
  return table;
}

const std::string* table_text(std::string_view text) {
  NameTable& table = name_table();
  const std::scoped_lock held(table.lock);
  auto found = table.texts.find(text);
  if (found == table.texts.end()) found = table.texts.emplace(text).first;
  return &*found;
}

}  // namespace

IfcClassName::IfcClassName(std::string_view text) {
  if (text.empty()) return;
  // Each thread's own names, keyed by the table's texts: the element build
  // names hundreds of thousands of elements on the pool by a few dozen names,
  // and took the lock for every one.
  thread_local std::unordered_map<std::string_view, const std::string*> known;
  if (const auto it = known.find(text); it != known.end()) {
    text_ = it->second;
    return;
  }
  text_ = table_text(text);
  known.emplace(*text_, text_);
}

const std::string& IfcClassName::no_text() noexcept {
  static const std::string empty;
  return empty;
}

std::ostream& operator<<(std::ostream& out, IfcClassName name) { return out << name.str(); }

}  // namespace dorvek
