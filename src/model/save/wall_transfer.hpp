#pragma once

// A project of plain walls rebuilt in a template of another Revit release:
// each wall a native copy of the template's own sample wall, on the source
// wall's axis and on the template level at the same elevation, with its
// height, base offset, top level and offset, Mark and Comments; the sample
// walls deleted, the project's name, number and client carried. The written
// bytes are read again, every rewritten partition record by record and
// every wall compared with what was planned, before they are handed back. The open model never changes.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

struct WallTransfer {
  std::vector<std::uint8_t> bytes;
  std::string wall_type;  // the template's wall type, or "пустой проект"
};

// The transfer into `template_bytes`, a project of Revit `year`, or into
// the built-in Revit 2026 project when none is given (then the year is
// 2026 whatever was asked). The error is a text for the user; among them
// "Перенос стен требует проекта, содержащего только прямые стены без
// проёмов и присоединений.", "Требуется шаблон другой версии, Revit {0}.",
// "Для переноса выберите RVT, в котором размещены только стены-образцы.",
// "В образце должен быть один размещённый тип стены." (the built-in
// templates hold no wall: only an empty project goes into them), the
// level-mapping texts of match_template_level and the read-back's texts.
std::expected<WallTransfer, std::string> transfer_walls_to_template(
    const Model& model, std::optional<std::vector<std::uint8_t>> template_bytes,
    std::uint32_t year);

}  // namespace dorvek
