/*
 * Reads and writes the face dimensions as versioned JSON in one stream of the project file.
 * Loading and the accepts check share decode_face_dimensions, and saving applies the same
 * face_dimensions_storable test, so both directions agree on which records are allowed. A save is
 * first planned as a SectionChange without touching the file, then applied by write_section.
 */
#include "src/model/sections/face_dimensions_section.hpp"

#include <unordered_set>

#include <fmt/format.h>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {
namespace {

// Goes into the SectionChange as the test of a section's bytes. It runs the full decoding, so a
// wrong version or a repeated id fails just as broken JSON does.
bool accepts(std::span<const std::uint8_t> bytes) {
  return decode_face_dimensions(bytes).has_value();
}

}  // namespace

json::JsonResult<FaceDimensionsDocument> parse_face_dimensions_section(
    std::span<const std::uint8_t> bytes) {
  return json::parse<FaceDimensionsDocument>(bytes);
}

bool face_dimensions_storable(std::span<const FaceDimension> dimensions) {
  std::unordered_set<std::int64_t> seen;
  seen.reserve(dimensions.size());
  for (const FaceDimension& d : dimensions) {
    // insert reports false for an id already seen, so the second of two equal ids ends the check.
    if (!d.is_valid() || !seen.insert(d.id).second) return false;
  }
  return true;
}

std::expected<std::vector<FaceDimension>, std::string> decode_face_dimensions(
    std::span<const std::uint8_t> bytes) {
  auto document = parse_face_dimensions_section(bytes);
  if (!document) return std::unexpected(document.error().display());
  // Checked before the records, so a section of version 2 is reported by its version whatever its
  // dimensions hold.
  if (document->version != 1) {
    return std::unexpected(
        fmt::format("Неподдерживаемая версия размеров DORVEK: {}.", document->version));
  }
  if (!face_dimensions_storable(document->dimensions)) {
    return std::unexpected("Некорректные данные или повторяющиеся идентификаторы размеров DORVEK.");
  }
  return std::move(document->dimensions);
}

FaceDimensionsRead load_face_dimensions(const quelmar::RvtFile& file) {
  auto bytes = read_section_stream(file, kFaceDimensionsStream, kMaxFaceDimensionsSectionBytes);
  if (!bytes) return {std::nullopt, std::move(bytes.error())};
  // A file without the stream is no problem: both fields stay empty and the model keeps what it
  // has.
  if (!*bytes) return {};
  auto dimensions = decode_face_dimensions(**bytes);
  if (!dimensions) return {std::nullopt, std::move(dimensions.error())};
  return {std::move(*dimensions), std::nullopt};
}

std::expected<std::optional<SectionChange>, std::string> plan_face_dimensions_section(
    std::span<const FaceDimension> dimensions, std::span<const FaceDimension> baseline) {
  // Comes before the validity check, so dimensions that did not change never block a save.
  if (face_dimensions_equal(dimensions, baseline)) return std::nullopt;
  if (!face_dimensions_storable(dimensions)) {
    return std::unexpected("Не удалось сохранить корректные опоры размера DORVEK.");
  }
  // Left without text, the change removes the stream.
  SectionChange change{kFaceDimensionsStream, std::nullopt, kMaxFaceDimensionsSectionBytes,
                       &accepts};
  if (!dimensions.empty()) {
    // The version written here must be the one decode_face_dimensions accepts.
    FaceDimensionsDocument document{1, {dimensions.begin(), dimensions.end()}};
    auto text = json::to_json(document, json::JsonLayout::Compact);
    if (!text) return std::unexpected(text.error().display());
    // The same bound limits reading: a text of exactly 16777216 bytes is written and can be loaded
    // again, one byte more is refused here.
    if (text->size() > kMaxFaceDimensionsSectionBytes) {
      return std::unexpected("Размеры DORVEK превышают допустимый размер данных.");
    }
    change.text = std::move(*text);
  }
  return change;
}

std::expected<SectionWrite, std::string> write_face_dimensions_section(
    const quelmar::SharedBytes& bytes, std::span<const FaceDimension> dimensions,
    std::span<const FaceDimension> baseline) {
  auto change = plan_face_dimensions_section(dimensions, baseline);
  if (!change) return std::unexpected(std::move(change.error()));
  if (!*change) return unchanged_section(bytes);
  return write_section(bytes, **change);
}

}  // namespace dorvek
