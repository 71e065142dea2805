#pragma once

// Whether an element stands on its own: no family, owner, view, demolition,
// sketch plane, design option or parent instance ties it to anything else,
// it is neither pinned nor being deleted, it carries its constraint data,
// and it is no group member. Only such an element can be edited natively
// without Revit re-deriving it.

#include <cstdint>
#include <optional>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct FreeStandingRelaxations {
  bool allow_design_option_minus4 = false;
  std::optional<std::int64_t> allowed_super_instance;
};

bool is_free_standing_record(const ClassTable& table, const DecodedRecord& record,
                             const FreeStandingRelaxations& relaxations = {});

}  // namespace quelmar
