#pragma once

// A field a record reader reads from an object below the record's root:
// the root's pointer it follows to get there, or any object of the record
// when the reader looks through them all. Readers list theirs next to the
// names they read with, so that a pass decoding only what its readers take
// knows which objects keep their values without a list of its own.

#include <string_view>

namespace quelmar {

struct NestedFieldRead {
  std::string_view through;  // a field of the root; empty: any object
  std::string_view field;
};

}  // namespace quelmar
