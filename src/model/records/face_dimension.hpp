#pragma once

// The editor's face dimensions: a linear dimension between two witnesses,
// each a fixed plan point or a point on one face of a straight wall, so that
// the dimension follows the wall when it moves. One record for the
// face-dimension section "/DORVEK.FaceDimensions", the snapshot extras
// (`face_dims`, `face_dims_base`) and the editor-state fingerprint.
//
// JSON form of a record, keys in this order (plan millimetres):
//   {"id":-5000000000000,"level_id":311,"owner_view":null,
//    "witnesses":[{"Point":[0.0,0.0]},
//                 {"WallSide":{"wall":4711,"side":1,"along":0.5,"original":[10.0,20.0]}}],
//    "placement":[0.0,500.0],"direction":"Aligned"}
// A record also reads as an array of its six values (owner_view then
// required), the WallSide content as an array of its four. `owner_view` may be
// left out or null. A witness is an object of exactly one member named by its
// variant; a bare variant name is refused (every variant carries content).
//
// "side" is 1 for the face left of the wall's axis direction (offset by half
// the thickness along the left normal), -1 for the face on the right; "along"
// is the fraction of the axis length from its start.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace dorvek {

using PlanPoint = std::array<double, 2>;  // x, y

struct PointWitness {
  PlanPoint at{};
  friend bool operator==(const PointWitness&, const PointWitness&) = default;
};

struct WallSideWitness {
  std::int64_t wall = 0;
  std::int8_t side = 1;
  double along = 0.0;
  PlanPoint original{};
  friend bool operator==(const WallSideWitness&, const WallSideWitness&) = default;
};

// A witness whose support was lost; it keeps its last known point and
// measures as lost.
struct MissingWitness {
  PlanPoint at{};
  friend bool operator==(const MissingWitness&, const MissingWitness&) = default;
};

// Variant order is the stored name order: Point, WallSide, Missing.
using Witness = std::variant<PointWitness, WallSideWitness, MissingWitness>;

enum class FaceDimensionDirection : std::uint8_t { Aligned, BetweenFaces, Horizontal, Vertical };

// Ids of face dimensions lie in [kFirstFaceDimensionId, kFaceDimensionIdEnd).
inline constexpr std::int64_t kFirstFaceDimensionId = -5'000'000'000'000;
inline constexpr std::int64_t kFaceDimensionIdEnd = -4'000'000'000'000;
constexpr bool is_face_dimension_id(std::int64_t id) {
  return id >= kFirstFaceDimensionId && id < kFaceDimensionIdEnd;
}

struct FaceDimension {
  std::int64_t id = kFirstFaceDimensionId;
  std::int64_t level_id = 0;
  std::optional<std::int64_t> owner_view;
  std::array<Witness, 2> witnesses{};
  PlanPoint placement{};
  FaceDimensionDirection direction = FaceDimensionDirection::Aligned;

  // Exact member equality (-0.0 == 0.0, NaN unequal to itself); see also
  // face_dimensions_equal.
  friend bool operator==(const FaceDimension&, const FaceDimension&) = default;

  // The test a record passes before it is saved or taken from a section: id
  // in the face-dimension band, finite placement, finite Point and Missing
  // witnesses, WallSide witnesses with wall >= 1, side -1 or 1, along in
  // [0, 1] and a finite original point.
  bool is_valid() const;
};

// Root of "/DORVEK.FaceDimensions" (named "Stored" in its messages):
// {"version":1,"dimensions":[...]}.
struct FaceDimensionsDocument {
  std::uint32_t version = 1;
  std::vector<FaceDimension> dimensions;
  friend bool operator==(const FaceDimensionsDocument&, const FaceDimensionsDocument&) = default;
};

// Whether the model's face dimensions equal the ones read from the document,
// record by record in order. Numbers compare as numbers: -0.0 equals 0.0 and
// a NaN equals nothing, so a list holding one always counts as changed.
bool face_dimensions_equal(std::span<const FaceDimension> a, std::span<const FaceDimension> b);

}  // namespace dorvek
