/*
 * Translates a profile kind's Russian key at each call; PipeOrCircle has no case and is served by
 * the default.
 */
#include "src/app/labels/section_profile_label.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string_view section_profile_label(SectionProfileKind kind) {
  switch (kind) {
    case SectionProfileKind::IBeam: return tr("Двутавр (I)");
    case SectionProfileKind::Rectangle: return tr("Прямоугольник");
    default: return tr("Труба / Круг");
  }
}

}  // namespace dorvek
