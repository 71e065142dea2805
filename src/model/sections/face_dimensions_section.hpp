#pragma once

// The face-dimension section "/DORVEK.FaceDimensions" (document:
// face_dimension.hpp).
//
// Opening: a section that cannot be taken leaves the model's face dimensions
// as they were and gives `problem` for the log; the section stays in the
// file as it is. Taken records become both the model's face dimensions and
// their saved baseline.
//
// Saving writes the section only when the face dimensions differ from the
// baseline (face_dimensions_equal); none left removes the stream. Every
// record must be valid and the ids unique, exactly what opening demands, so
// that the section written is always taken back. Witnesses on walls the
// save is creating must already carry the ids the save gave those walls.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/json/error.hpp"
#include "src/model/records/face_dimension.hpp"
#include "src/model/sections/section_stream.hpp"

namespace dorvek {

inline constexpr std::string_view kFaceDimensionsStream = "DORVEK.FaceDimensions";
inline constexpr std::uint64_t kMaxFaceDimensionsSectionBytes = 16'777'216;

[[nodiscard]] json::JsonResult<FaceDimensionsDocument> parse_face_dimensions_section(
    std::span<const std::uint8_t> bytes);

// The records the section's bytes give, or the message: the reader's,
// "Неподдерживаемая версия размеров DORVEK: <version>." or "Некорректные
// данные или повторяющиеся идентификаторы размеров DORVEK.".
[[nodiscard]] std::expected<std::vector<FaceDimension>, std::string> decode_face_dimensions(
    std::span<const std::uint8_t> bytes);

// Whether every record is valid and no id repeats.
bool face_dimensions_storable(std::span<const FaceDimension> dimensions);

struct FaceDimensionsRead {
  std::optional<std::vector<FaceDimension>> dimensions;  // nothing: keep the model's
  std::optional<std::string> problem;
};

FaceDimensionsRead load_face_dimensions(const quelmar::RvtFile& file);

// Errors: "Не удалось сохранить корректные опоры размера DORVEK.", "Размеры
// DORVEK превышают допустимый размер данных." or the compound-file layer's
// text.
// The change a save makes to the section: nothing when unchanged; the
// errors below. For write_sections, which brings several up to date at once.
[[nodiscard]] std::expected<std::optional<SectionChange>, std::string> plan_face_dimensions_section(
    std::span<const FaceDimension> dimensions, std::span<const FaceDimension> baseline);

[[nodiscard]] std::expected<SectionWrite, std::string> write_face_dimensions_section(
    const quelmar::SharedBytes& bytes, std::span<const FaceDimension> dimensions,
    std::span<const FaceDimension> baseline);

}  // namespace dorvek
