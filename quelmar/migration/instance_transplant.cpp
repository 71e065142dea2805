/*
 * Copies one instance between two revisions by passing a chain of checks and then leaving the work
 * to place_instance_from_sample. The first check that fails returns its text, and the placement
 * starts only after all have held. Both files are taken as const, and the result is returned as
 * bytes in memory.
 */
#include "quelmar/migration/instance_transplant.hpp"

#include <cmath>

#include <fmt/format.h>

#include "quelmar/journal/sample_instance_placement.hpp"
#include "quelmar/migration/project_history.hpp"

namespace quelmar {

std::expected<TransplantedInstance, std::string> transplant_instance_same_release(
    const RvtFile& source, const RvtFile& target, std::int64_t instance, double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy))
    return std::unexpected(std::string("Недопустимое смещение экземпляра."));
  auto from = read_project_history(source);
  if (!from) return std::unexpected(from.error());
  auto into = read_project_history(target);
  if (!into) return std::unexpected(into.error());
  if (from->history_id != into->history_id)
    return std::unexpected(std::string("Требуется ревизия того же проекта с общей историей."));
  // Comes before the streams are compared, so files of different releases get this text and not
  // one about a differing stream.
  if (from->revit_year != into->revit_year)
    return std::unexpected(
        fmt::format("Ревизии разных выпусков Revit ({} и {}): записи экземпляра не переносятся "
                    "между схемами.",
                    from->revit_year, into->revit_year));
  for (const char* name : kTransplantSharedStreams) {
    auto a = source.read_payload(name);
    if (!a) return std::unexpected(a.error().display());
    auto b = target.read_payload(name);
    if (!b) return std::unexpected(b.error().display());
    if (*a != *b)
      return std::unexpected(
          fmt::format("Схема или определения загруженных семейств различаются: {}.", name));
  }
  SampleInstancePlacement placement;
  placement.sample_instance = instance;
  // The third component stays zero: the copy moves in plan only.
  placement.offset = {dx, dy, 0};
  auto placed = place_instance_from_sample(source, target, placement);
  if (!placed)
    return std::unexpected(fmt::format("Экземпляр не перенесён: {}", placed.error().display()));
  return TransplantedInstance{std::move(placed->report.bytes), placed->placed.id};
}

}  // namespace quelmar
