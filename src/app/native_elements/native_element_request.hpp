#pragma once

// The requests of the native elements window that learn an element from
// revisions of the same project: a door, window or roof replayed from a
// revision pair, a door or window placed along its wall from three samples,
// or placed again with the opening witness learned earlier in this run.
// The window's body builds a request from its fields; the host checks it
// against the open project before any library writer is given its bytes.
// Every refusal is the translated text the error window shows.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quelmar {
struct CalibratedOpeningWitness;
}

namespace dorvek {

// In the order of the window's kind row.
enum class NativeElementKind : std::uint8_t {
  Floor,
  FlatRoof,
  GableRoof,
  HipRoof,
  Door,
  Window,
  RoofFromRevision,
};

// The placement learned from three sample revisions: which opening on which
// wall, of which kind. It stays until the program ends.
struct OpeningWitness {
  std::int64_t wall_id = 0;
  std::int64_t opening_id = 0;
  NativeElementKind kind = NativeElementKind::Door;
  // What the library learned; shared, as the window and a placement's job
  // may hold it at once.
  std::shared_ptr<const quelmar::CalibratedOpeningWitness> witness;
};

struct PlaceOpening {
  double distance_ft = 0;  // along the wall from the start of its axis
  NativeElementKind kind = NativeElementKind::Door;
};

struct FromRevision {
  std::optional<std::int64_t> wall_id;
  bool along_wall = false;
  double distance_ft = 0;
  std::int64_t new_element_id = 0;
  NativeElementKind kind = NativeElementKind::Door;
};

using NativeElementRequest = std::variant<PlaceOpening, FromRevision>;

// What the window's revision part holds between frames.
struct NativeRevisionForm {
  NativeElementKind kind = NativeElementKind::Door;
  std::string new_element_id_text;
  std::string wall_id_text;
  bool along_wall = false;
  double distance_mm = 0;
  bool use_session_witness = false;
  std::string revision_before;
  std::string revision_with_element;
  std::string sample_2;
  std::string sample_3;
};

// A typed id: surrounding white space dropped, one optional leading sign,
// decimal digits that fit a signed 64-bit integer; anything else is none.
std::optional<std::int64_t> parse_element_id(std::string_view text);

// The request the window's "Сохранить новую копию RVT…" posts, or none while
// an input is missing or out of range: no new element id, or a distance
// along the wall that is not above zero. A missing wall id is left to the
// host, which says what is missing.
std::optional<NativeElementRequest> native_element_request(const NativeRevisionForm& form);

// What the host knows of the open project.
struct NativeProjectFacts {
  bool open = false;
  std::optional<std::uint32_t> rvt_version;
  std::optional<std::string> document_kind;
  // Whether the witness's sample opening is still an element of the open
  // model (it may have been deleted since it was learned).
  bool witness_opening_present = false;
};

// The library operation a checked request goes to.
enum class NativeRevisionOperation : std::uint8_t {
  PlaceCalibrated,
  PlaceDirect,
  CalibrateThenPlace,
  CreateFromRevision,
  TransferRoof,
};

// The host's checks of a request, in the order the window reports them:
// no open project, not a Revit 2023 project, no witness of the kind, a
// revision not chosen, no wall id, a revision that cannot be read (its path,
// a line break and the system's text). Only reads; the open project and its
// file are never touched. On success, the operation to run.
std::expected<NativeRevisionOperation, std::string> check_native_revision_request(
    const NativeProjectFacts& project, const NativeElementRequest& request,
    const NativeRevisionForm& form, const std::optional<OpeningWitness>& witness);

// The title of the error window for every refusal of these requests.
inline constexpr std::string_view kNativeElementFailureTitle =
    "Не удалось создать нативный элемент";

}  // namespace dorvek
