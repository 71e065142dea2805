#pragma once

// What a calibration learns from three revisions in which Revit stored the
// same door or window at three places along the same wall: the plan of the
// lowest revision (its streams put the opening at the low position), the
// base project it was planned against, and for each of the four records
// that move with the opening (its three records and the wall's graphics)
// the objects that change, as stored at the low and at the high position.
// A placement interpolates between those two; every other byte of the
// records stays as Revit wrote it.

#include <cstdint>
#include <map>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/native_openings/opening_replay_plan.hpp"

namespace quelmar {

struct ChangedObject {
  Object low;
  Object high;
  std::size_t index = 0;  // in the record's object list
  ByteRange span;         // its bytes in the record body
};

struct PlacementChange {
  std::vector<ChangedObject> objects;  // ascending index
  std::uint8_t record_kind = 0;        // frame kind − 101
};

struct CalibratedOpeningWitness {
  OpeningReplayPlan plan;  // of the lowest revision
  SharedBytes base;        // the project before the opening
  double wall_start = 0;
  double low_position = 0;                          // host parameters, feet
  double high_position = 0;                         // more than 2e-7 above the low one
  std::map<RawRecordKey, PlacementChange> changes;  // four entries
  bool is_window = false;
};

}  // namespace quelmar
