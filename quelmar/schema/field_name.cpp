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

}  // namespace

struct FieldNameTable::Texts {
  mutable std::mutex mutex;
  // Node-based: a kept string never moves as the table grows.
  std::unordered_set<std::string, TextHash, std::equal_to<>> kept;
};

FieldNameTable::FieldNameTable(std::size_t limit)
    : texts_(std::make_unique<Texts>()), limit_(limit) {}

FieldNameTable::~FieldNameTable() = default;

FieldNameTable& FieldNameTable::process() {
  // Left alive at exit on purpose, so that no object destroyed late finds
  // its names gone.
  static FieldNameTable* const table = new FieldNameTable(kMaxKeptFieldNames);
  return *table;
}

FieldName FieldNameTable::keep(std::string_view text) {
  const std::lock_guard lock(texts_->mutex);
  auto found = texts_->kept.find(text);
  if (found == texts_->kept.end()) found = texts_->kept.emplace(text).first;
  return FieldName(&*found);
}

std::optional<FieldName> FieldNameTable::admit(std::string_view text) {
  const std::lock_guard lock(texts_->mutex);
  auto found = texts_->kept.find(text);
  if (found == texts_->kept.end()) {
    if (texts_->kept.size() >= limit_) return std::nullopt;
    found = texts_->kept.emplace(text).first;
  }
  return FieldName(&*found);
}

std::size_t FieldNameTable::size() const {
  const std::lock_guard lock(texts_->mutex);
  return texts_->kept.size();
}

FieldName FieldName::of(std::string_view text) { return FieldNameTable::process().keep(text); }

}  // namespace quelmar
