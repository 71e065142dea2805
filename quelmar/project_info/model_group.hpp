#pragma once

// A model group of a project as the editor model keeps it, and the working
// records of the group scan. Ids are element ids; every id held is positive.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelmar {

struct ModelGroup {
  std::int64_t id = 0;       // the "ElementGroup" instance record
  std::string name;          // the group type's name
  std::int64_t type_id = 0;  // the "ElementGroupType" record
  std::optional<std::int64_t> level_id;
  std::vector<std::int64_t> members;         // by ascending stored index; never empty, never `id`
  std::optional<std::int64_t> parent_group;  // the group this one is nested in
  bool part_of_array = false;
  bool definition = false;  // the instance that defines its type

  friend bool operator==(const ModelGroup&, const ModelGroup&) = default;
};

struct GroupTypeEntry {
  std::string name;
  bool array_group = false;
  std::optional<std::int64_t> defining_instance;

  friend bool operator==(const GroupTypeEntry&, const GroupTypeEntry&) = default;
};

// Type id -> type; group id -> group; member id -> the group its own record names.
using GroupTypeMap = std::map<std::int64_t, GroupTypeEntry>;
using GroupMap = std::map<std::int64_t, ModelGroup>;
using GroupMembershipMap = std::map<std::int64_t, std::int64_t>;

}  // namespace quelmar
