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
  // For a read of any object: a field of the root the reader reads only
  // records of, where the root's class declares it; empty: every record.
  // An instance's group cells are asked only of a root that points to its
  // instance information, and a wall's record holds cells no reader takes.
  std::string_view where_root_declares = {};
};

}  // namespace quelmar
