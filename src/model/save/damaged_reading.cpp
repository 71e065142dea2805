/*
 * Turns a model's list of damaged frames into the one text that refuses its save.
 */
#include "src/model/save/damaged_reading.hpp"

#include "quelmar/partitions/stream_damage.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

std::optional<std::string> damaged_reading_refusal(const Model& model) {
  if (model.damaged_frames.empty()) return std::nullopt;
  // Frame counts add up over streams: 2 in Partitions/4 and 1 in Partitions/10 give "3 frames".
  return tr_format(
      "Модель прочитана из повреждённого файла ({0}): её сохранение запрещено, чтобы не "
      "записать неполную модель. Откройте неповреждённую копию.",
      quelmar::damage_summary(model.damaged_frames));
}

}  // namespace dorvek
