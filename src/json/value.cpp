/*
 * Keeps object members in a sorted vector and settles which kind a number is stored as. Lookup and
 * insertion share one binary search, so both rely on the keys being ascending and unique;
 * from_unsorted sets up that state in bulk.
 */
#include "src/json/value.hpp"

#include <algorithm>
#include <cmath>

namespace dorvek::json {

// Defaulted here because JsonMember is still incomplete where the header declares JsonObject, and
// copying or destroying the vector needs the full type.
JsonObject::JsonObject() = default;
JsonObject::JsonObject(const JsonObject&) = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(const JsonObject&) = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;
JsonObject::~JsonObject() = default;

// Comparing position by position is enough: equal content has equal order, however it was built.
bool operator==(const JsonObject& a, const JsonObject& b) { return a.members_ == b.members_; }

namespace {
// std::string compares as unsigned bytes, which is the order the stored texts
// need (capitals before small letters, a prefix first).
auto lower_bound_key(std::vector<JsonMember>& members, std::string_view key) {
  // Gives the first key not less than `key`: among "a" and "c", a search for "b" yields "c".
  // Callers must therefore test for the end and for equality.
  return std::lower_bound(
      members.begin(), members.end(), key,
      [](const JsonMember& m, std::string_view k) { return std::string_view(m.key) < k; });
}
}  // namespace

void JsonObject::insert(std::string key, JsonValue value) {
  auto it = lower_bound_key(members_, key);
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
    return;
  }
  // Shifts later members and may reallocate, so pointers obtained from find do not survive it.
  members_.insert(it, JsonMember{std::move(key), std::move(value)});
}

JsonValue* JsonObject::find(std::string_view key) {
  auto it = lower_bound_key(members_, key);
  return it != members_.end() && it->key == key ? &it->value : nullptr;
}

const JsonValue* JsonObject::find(std::string_view key) const {
  return const_cast<JsonObject*>(this)->find(key);
}

JsonObject JsonObject::from_unsorted(std::vector<JsonMember> members) {
  JsonObject object;
  const bool sorted =
      std::adjacent_find(members.begin(), members.end(), [](const auto& a, const auto& b) {
        // Equal neighbours also count as unsorted, so input with duplicates cannot skip the
        // clean-up below.
        return !(a.key < b.key);
      }) == members.end();
  if (!sorted) {
    // Stable, so among equal keys the input order survives and the last one
    // can be kept.
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
    auto out = members.begin();
    // Compacts in place: b:1, a:2, b:3 sorts to a:2, b:1, b:3; b:1 is skipped, b:3 moves into its
    // slot, and the tail is erased.
    for (auto it = members.begin(); it != members.end(); ++it) {
      auto next = std::next(it);
      if (next != members.end() && next->key == it->key) continue;  // a later one wins
      if (out != it) *out = std::move(*it);
      ++out;
    }
    members.erase(out, members.end());
  }
  object.members_ = std::move(members);
  return object;
}

JsonValue::JsonValue(std::int64_t v) {
  if (v < 0) {
    data_ = v;
  } else {
    data_ = static_cast<std::uint64_t>(v);
  }
}

JsonValue::JsonValue(double v) {
  // Otherwise data_ keeps its default first alternative, which is null.
  if (std::isfinite(v)) data_ = v;
}

// `out` is untouched on false. Integers beyond 2^53 may be rounded.
bool JsonValue::to_double(double& out) const {
  switch (kind()) {
    case Kind::U64: out = static_cast<double>(*as_u64()); return true;
    case Kind::I64: out = static_cast<double>(*as_i64()); return true;
    case Kind::F64: out = *as_f64(); return true;
    default: return false;
  }
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const JsonObject* object = as_object();
  return object ? object->find(key) : nullptr;
}

}  // namespace dorvek::json
