#pragma once

// Filters over the ordered maps that native writers and the building-model
// conversion collect records into: each removes the entries that meet its
// condition and keeps the rest, in place. What an entry's id or name is,
// the caller says with a projection of the (key, value) pair; by default the
// id is the key.

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <string>
#include <string_view>

namespace quelmar {

// Erases the entries `pred` holds for, in key order (any map type).
template <class Map, class Pred>
void erase_entries_if(Map& map, Pred pred) {
  for (auto it = map.begin(); it != map.end();) it = pred(*it) ? map.erase(it) : std::next(it);
}

struct KeyOfEntry {
  template <class Entry>
  const auto& operator()(const Entry& entry) const {
    return entry.first;
  }
};

// ASCII letters lower-cased; every other byte (UTF-8 included) kept.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Removes the entries whose name, lower-cased, equals `lower_name`. The text
// itself is not lower-cased: callers pass it in lower case.
template <class Map, class NameOf>
void remove_entries_named(Map& map, std::string_view lower_name, NameOf name_of) {
  erase_entries_if(map, [&](const auto& entry) {
    return ascii_lower(std::string_view(name_of(entry))) == lower_name;
  });
}

// Keeps only the entries whose id is one of the three.
template <class Map, class Id, class IdOf = KeyOfEntry>
void keep_ids_among(Map& map, const std::array<Id, 3>& ids, IdOf id_of = {}) {
  erase_entries_if(map, [&](const auto& entry) {
    const auto& id = id_of(entry);
    return std::find(ids.begin(), ids.end(), id) == ids.end();
  });
}

// Keeps only the entries whose id is in `ids`; an empty set keeps none.
template <class Map, class Set, class IdOf = KeyOfEntry>
void keep_ids_in(Map& map, const Set& ids, IdOf id_of = {}) {
  erase_entries_if(map, [&](const auto& entry) { return !ids.contains(id_of(entry)); });
}

}  // namespace quelmar
