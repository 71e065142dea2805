#pragma once

// A freely placed family instance carried from one revision of a project
// into another revision of the same release: the two files must share their
// project history (project_history.hpp) and their schema and loaded family
// definitions, stream for stream, so that every record of the instance means
// the same in both. The copy is made by the sample placement
// (sample_instance_placement.hpp) with no id mapped: shared history means
// every element the instance refers to keeps its id, and the placement
// refuses any reference whose element is not byte for byte the same there.
// Revisions of different releases are refused: their records cannot move
// between schemas.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quelmar/container/reader.hpp"

namespace quelmar {

struct TransplantedInstance {
  std::vector<std::uint8_t> bytes;  // the target's new bytes
  std::int64_t id = 0;              // the copy's id there
};

// The streams two revisions must hold alike, in the order they are compared.
inline constexpr const char* kTransplantSharedStreams[] = {
    "Formats/Latest", "Global/ContentDocuments", "Global/PartitionTable"};

// `instance` of `source` copied into `target`, moved by (dx, dy) feet in
// plan. Refusals, nothing written: "Недопустимое смещение экземпляра." (an
// offset that is not finite), the history reader's texts, "Требуется
// ревизия того же проекта с общей историей.", "Ревизии разных выпусков Revit
// ({0} и {1}): записи экземпляра не переносятся между схемами.",
// "Схема или определения загруженных семейств различаются: {stream}.",
// and the placement's reasons ("Экземпляр не перенесён: {reason}").
std::expected<TransplantedInstance, std::string> transplant_instance_same_release(
    const RvtFile& source, const RvtFile& target, std::int64_t instance, double dx, double dy);

}  // namespace quelmar
