/*
 * Carries out the operation that check_native_revision_request chose: reads the revisions it needs
 * into memory, hands them to the library with the project's bytes, and returns the new copy's
 * bytes with the element's id, or a text for the user. The project is taken by value and moved
 * into the one call that writes. Placing from three samples also returns what was learned, in the
 * type this function accepts as a witness for later placements.
 */
#include "src/app/native_elements/native_element_write.hpp"

#include <array>
#include <memory>
#include <span>
#include <utility>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/native_openings/opening_calibration.hpp"
#include "quelmar/native_openings/opening_creation.hpp"
#include "quelmar/native_openings/opening_placement_along_wall.hpp"
#include "quelmar/native_roofs/roof_transfer.hpp"
#include "src/files/regular_file.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

// No revision of a project Revit 2023 can save is larger than the editor
// opens a project.
constexpr std::uint64_t kMaxRevisionBytes = 2'147'483'648;

using Bytes = std::vector<std::uint8_t>;

// The library's refusal as it says it: its refusals are written for the
// user; an error of another kind keeps the kind's lead-in.
std::string library_text(const quelmar::RvtError& error) {
  // A malformed-data error without text falls through to display().
  return error.kind() == quelmar::RvtErrorKind::MalformedData && !error.text().empty()
             ? error.text()
             : error.display();
}

// The path, a line break and the system's text when it cannot be read.
std::expected<Bytes, std::string> read_revision(const std::string& path) {
  // A regular file only: a FIFO would hold the window until something writes.
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(path + "\n" + opened.error().text(path));
  // Said before a byte is read: a file this large is no revision to hold.
  if (opened->size() > kMaxRevisionBytes)
    return std::unexpected(path + "\n" + std::string(tr("Превышен допустимый размер RVT.")));
  // This opens the path anew, so the limit is passed again: the file may have grown since its size
  // was taken.
  auto file = quelmar::read_file_on_demand(path, kMaxRevisionBytes);
  if (!file) return std::unexpected(path + "\n" + file.error().text());
  // Bringing the content into memory can fail after the open succeeded, hence a second error path.
  auto whole = file->copy();
  if (!whole) return std::unexpected(path + "\n" + whole.error().text());
  return std::move(*whole);
}

// Common ending of the opening operations. The learned part stays empty here; the three-sample
// path fills it in afterwards.
std::expected<NativeElementCopy, std::string> written(
    quelmar::RvtResult<quelmar::NativeOpeningCreation> made) {
  if (!made) return std::unexpected(library_text(made.error()));
  return NativeElementCopy{std::move(made->outcome.bytes), made->opening_id, std::nullopt};
}

// The roof the revision with it adds to the revision before, copied into
// the project with the lineages the library ships.
std::expected<NativeElementCopy, std::string> transferred_roof(Bytes project, Bytes before,
                                                               Bytes with_roof,
                                                               std::int64_t roof_id) {
  // The three buffers are moved from and must not be used after this call.
  auto moved = quelmar::transfer_native_roof(quelmar::SharedBytes(std::move(project)),
                                             quelmar::SharedBytes(std::move(before)),
                                             quelmar::SharedBytes(std::move(with_roof)), roof_id,
                                             quelmar::shipped_roof_transfer_lineages());
  if (!moved) return std::unexpected(library_text(moved.error()));
  auto bytes = moved->bytes.take_or_copy();
  if (!bytes) return std::unexpected(library_text(bytes.error()));
  // The id comes from the library's result, not from the id that was asked for.
  return NativeElementCopy{std::move(*bytes), moved->roof.roof_id, std::nullopt};
}

}  // namespace

std::expected<NativeElementCopy, std::string> write_native_element_copy(
    Bytes project, NativeRevisionOperation operation, const NativeElementRequest& request,
    const NativeRevisionForm& form, const std::optional<OpeningWitness>& witness) {
  if (operation == NativeRevisionOperation::PlaceCalibrated ||
      operation == NativeRevisionOperation::PlaceDirect) {
    const auto* place = std::get_if<PlaceOpening>(&request);
    // The pointer inside the witness is tested too, because it is dereferenced just below.
    // Matching the kinds is left to check_native_revision_request.
    if (!place || !witness || !witness->witness)
      return std::unexpected(std::string(tr("Привязка для этого типа проёма отсутствует.")));
    // One arm of the conditional runs, so the project is moved once.
    return written(operation == NativeRevisionOperation::PlaceCalibrated
                       ? quelmar::place_native_opening_calibrated(
                             *witness->witness, std::move(project), place->distance_ft)
                       : quelmar::place_native_opening_direct(*witness->witness, std::move(project),
                                                              place->distance_ft));
  }
  const auto* from = std::get_if<FromRevision>(&request);
  if (!from) return std::unexpected(std::string(tr("Выберите обе ревизии.")));
  // Guards the later uses of *from->wall_id. A roof request has no wall id and must pass.
  if (operation != NativeRevisionOperation::TransferRoof && !from->wall_id)
    return std::unexpected(std::string(tr("Укажите ID стены.")));
  auto before = read_revision(form.revision_before);
  if (!before) return std::unexpected(std::move(before.error()));
  auto with_element = read_revision(form.revision_with_element);
  if (!with_element) return std::unexpected(std::move(with_element.error()));
  // The roof path is the last user of both revisions and may move them. The opening paths below
  // lend theirs to the library and keep ownership.
  if (operation == NativeRevisionOperation::TransferRoof)
    return transferred_roof(std::move(project), std::move(*before), std::move(*with_element),
                            from->new_element_id);
  const bool is_window = from->kind == NativeElementKind::Window;
  if (operation == NativeRevisionOperation::CreateFromRevision)
    return written(quelmar::create_opening_from_revision(std::move(project), *before, *with_element,
                                                         is_window, *from->wall_id,
                                                         from->new_element_id));
  // Read this late because the other operations do not need these two files.
  auto second = read_revision(form.sample_2);
  if (!second) return std::unexpected(std::move(second.error()));
  auto third = read_revision(form.sample_3);
  if (!third) return std::unexpected(std::move(third.error()));
  // The revision with the element serves as the first sample. The spans own nothing, so the three
  // buffers must outlive the calibration call.
  const std::array<std::span<const std::uint8_t>, 3> samples = {*with_element, *second, *third};
  auto calibrated = quelmar::calibrate_opening_placement(*before, samples, is_window,
                                                         *from->wall_id, from->new_element_id);
  if (!calibrated) return std::unexpected(library_text(calibrated.error()));
  // Put on the heap before placing, so that the same object serves this placement and is then
  // shared with the returned witness.
  auto learned = std::make_shared<const quelmar::CalibratedOpeningWitness>(std::move(*calibrated));
  auto copy = written(
      quelmar::place_native_opening_direct(*learned, std::move(project), from->distance_ft));
  // When placing is refused, the calibration is dropped with it and the caller gets no witness.
  if (!copy) return copy;
  // The opening recorded is the sample's, from the request, not the one just placed, whose id is
  // in the copy.
  copy->learned = OpeningWitness{*from->wall_id, from->new_element_id, from->kind, learned};
  return copy;
}

}  // namespace dorvek
