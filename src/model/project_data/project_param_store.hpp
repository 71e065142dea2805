#pragma once

// The project parameters the editor manages and the element types it
// duplicated, with the counters that give new ones their negative ids, and
// the JSON form of the geometry model's parameter and layer records they hold.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/element_info.hpp"

namespace dorvek {

inline constexpr std::int64_t kFirstProjectParamId = -50000001;
inline constexpr std::int64_t kFirstDuplicatedTypeId = -60000001;

struct DuplicatedType {
  std::int64_t source_id = 0;
  std::string name;
  std::string family_name;
  std::optional<quelmar::CompoundTypeInfo> compound;
  friend bool operator==(const DuplicatedType&, const DuplicatedType&) = default;
};

struct ProjectParamStore {
  std::map<std::int64_t, quelmar::ParamDefMeta> defs;
  std::vector<quelmar::ParamBindingMeta> bindings;
  std::int64_t next_id = kFirstProjectParamId;
  std::map<std::int64_t, DuplicatedType> duplicated_types;
  std::int64_t next_type_id = kFirstDuplicatedTypeId;
  friend bool operator==(const ProjectParamStore&, const ProjectParamStore&) = default;
};

}  // namespace dorvek
