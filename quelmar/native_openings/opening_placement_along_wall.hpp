#pragma once

// Putting a door or window at a distance along its wall from a calibration:
// the objects that move with the opening are interpolated between their
// lowest and highest witnessed states, and every other byte of its records
// stays as Revit wrote it. The calibrated placement moves an opening the
// project holds exactly as witnessed; the direct placement first writes the
// lowest witnessed revision's streams into a project in the base state.
// Revit 2023 CRCFile projects only; distances in feet from the wall start.

#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_openings/calibrated_opening_witness.hpp"
#include "quelmar/native_openings/opening_plan_commit.hpp"

namespace quelmar {

// The parameter of `distance` in the witnessed range, in [0, 1]: "opening
// distance must be between {lo} and {hi} ft from the wall start" (six
// decimals) for a distance outside it by more than 1e-7, NaN or infinite.
RvtResult<double> witnessed_placement_parameter(const CalibratedOpeningWitness& witness,
                                                double distance);

// The changed object at parameter t: "calibrated native opening record
// cannot be placed".
RvtResult<Object> interpolate_changed_object(const ChangedObject& change, double t);

// Where the project's opening stands in the witnessed range, when its
// records are the witness's but for the moving objects (and a door's Mark).
// Refusals: the decoding texts, "native opening lacks a wall position",
// "current opening position is outside the calibrated interval", "native
// opening record {key} is missing", the door Mark texts, "native opening or
// host differs in record {key}".
RvtResult<double> verify_project_against_witness(const CalibratedOpeningWitness& witness,
                                                 const RawRecordMap& records);

// The opening partition's records when the project's directory is the
// witness's (its element table may have grown): "native opening project
// directory differs in {path}", "native opening partition layout differs".
RvtResult<RawRecordMap> read_opening_partition_records(const CalibratedOpeningWitness& witness,
                                                       const RvtFile& project);

RvtResult<CommitReport> commit_opening_move(const CalibratedOpeningWitness& witness,
                                            std::vector<std::uint8_t> bytes,
                                            const std::string& partition, double t);

// A project without the witness's partition is read as its consolidated
// successor. Refusals: the distance's, the gate, "native opening project
// class table differs", the partition reading's or the consolidated one's, the witness check's,
// "native recipient bytes still in use", "calibrated native opening record cannot be placed",
// "native opening placement refused: {set-aside edits}".
RvtResult<NativeOpeningCreation> place_native_opening_calibrated(
    const CalibratedOpeningWitness& witness, std::vector<std::uint8_t> project, double distance);
RvtResult<NativeOpeningCreation> place_native_opening_direct(
    const CalibratedOpeningWitness& witness, std::vector<std::uint8_t> project, double distance);

}  // namespace quelmar
