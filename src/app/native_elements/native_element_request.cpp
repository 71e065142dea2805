/*
 * Turns the window's form into a request, then decides which library operation that request may
 * run. native_element_request settles what the form alone can answer, with parse_element_id
 * reading the id fields; check_native_revision_request weighs the request against the project, the
 * witness and the revision paths, and gives an operation or a translated refusal. Revision files
 * are opened here to learn whether they can be, not for their content.
 */
#include "src/app/native_elements/native_element_request.hpp"

#include <charconv>

#include "quelmar/base/units.hpp"
#include "src/files/regular_file.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

// The result points into the caller's text. For "  354975 " first is 2 and the last match 7, so 6
// characters stay. Text of nothing but space returns early, as substr would throw on npos.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool is_opening(NativeElementKind kind) {
  return kind == NativeElementKind::Door || kind == NativeElementKind::Window;
}

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(text));
}

// The path, a line break and the system's text when `path` cannot be opened
// for reading; none when it can.
std::optional<std::string> unreadable(const std::string& path) {
  auto opened = open_regular_file(path);
  if (opened) return std::nullopt;
  return path + "\n" + opened.error().text(path);
}

}  // namespace

std::optional<std::int64_t> parse_element_id(std::string_view text) {
  text = trimmed(text);
  // One sign at most: from_chars takes a minus but no plus.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // With the plus gone from_chars would take the minus, and "+-1" would read as -1.
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: overflow sets error, while "12a" yields 12 without one and stops short
  // of the end.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<NativeElementRequest> native_element_request(const NativeRevisionForm& form) {
  const double distance_ft = form.distance_mm / kMillimetresPerFoot;
  // This path leaves before the new element id is parsed, so that field may be blank. A roof
  // ignores the flag.
  if (form.use_session_witness && is_opening(form.kind)) {
    // Written as a negated comparison so that NaN is refused along with zero and negatives.
    if (!form.along_wall || !(form.distance_mm > 0)) return std::nullopt;
    return PlaceOpening{distance_ft, form.kind};
  }
  if (!is_opening(form.kind) && form.kind != NativeElementKind::RoofFromRevision)
    return std::nullopt;
  const std::optional<std::int64_t> new_id = parse_element_id(form.new_element_id_text);
  if (!new_id) return std::nullopt;
  FromRevision request;
  request.kind = form.kind;
  request.new_element_id = *new_id;
  // A roof keeps the defaults here, whatever the wall fields still hold.
  if (is_opening(form.kind)) {
    request.wall_id = parse_element_id(form.wall_id_text);
    request.along_wall = form.along_wall;
    if (form.along_wall) {
      if (!(form.distance_mm > 0)) return std::nullopt;
      request.distance_ft = distance_ft;
    }
  }
  return request;
}

std::expected<NativeRevisionOperation, std::string> check_native_revision_request(
    const NativeProjectFacts& project, const NativeElementRequest& request,
    const NativeRevisionForm& form, const std::optional<OpeningWitness>& witness) {
  if (!project.open) return refuse(tr("Нет открытого проекта"));
  // An empty optional compares unequal to a value, so an unknown release or kind is refused too.
  if (project.rvt_version != 2023u || project.document_kind != "rvt")
    return refuse(tr("Откройте проект RVT 2023."));
  // Placing with a witness returns without looking at the form's paths.
  if (const auto* place = std::get_if<PlaceOpening>(&request)) {
    if (!witness || witness->kind != place->kind)
      return refuse(tr("Привязка для этого типа проёма отсутствует."));
    return project.witness_opening_present ? NativeRevisionOperation::PlaceCalibrated
                                           : NativeRevisionOperation::PlaceDirect;
  }
  const FromRevision& from = std::get<FromRevision>(request);
  if (form.revision_before.empty() || form.revision_with_element.empty())
    return refuse(tr("Выберите обе ревизии."));
  // The first path that fails is the one reported.
  for (const std::string* path : {&form.revision_before, &form.revision_with_element})
    if (auto why = unreadable(*path)) return std::unexpected(std::move(*why));
  if (from.kind == NativeElementKind::RoofFromRevision)
    return NativeRevisionOperation::TransferRoof;
  if (!from.wall_id) return refuse(tr("Укажите ID стены."));
  if (!from.along_wall) return NativeRevisionOperation::CreateFromRevision;
  if (form.sample_2.empty() || form.sample_3.empty()) return refuse(tr("Выберите обе ревизии."));
  for (const std::string* path : {&form.sample_2, &form.sample_3})
    if (auto why = unreadable(*path)) return std::unexpected(std::move(*why));
  return NativeRevisionOperation::CalibrateThenPlace;
}

}  // namespace dorvek
