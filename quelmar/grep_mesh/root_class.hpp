#pragma once

// What the element information tells of a root's class by its name
// (element_info_reader.cpp): looked up once for the record, where each
// reader that asks looked the class up and compared its name again. Held
// whole with the lists of the element a thread read last
// (last_element_lists.hpp), so that a root told from the held one reads
// every fact a root told anew does.

namespace quelmar {

struct RootClass {
  bool wall = false;           // "SWall" or "VWall": an axis is read
  bool floor_or_roof = false;  // "Floor", "Roof" or "ProfileRoof": a room bounding is derived
  bool native_wall = false;    // of the wall class's lineage: the wall-only fields are read
};

}  // namespace quelmar
