/*
 * Builds the two status sentences about elements the geometry model left out, each from its own
 * pass over left_out that tallies reasons. The functions split the reasons between them: one
 * passes over NotInElementTable and the other counts nothing else, so showing both notes does not
 * report an element twice. They only read the geometry and may be called in either order.
 */
#include "src/model/unplaced_elements_note.hpp"

#include <cstdint>

#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

std::optional<std::string> unplaced_elements_note(std::size_t element_count,
                                                  const quelmar::ModelGeometry* geometry) {
  if (element_count > 0) return std::nullopt;
  std::string note(tr("В проекте нет размещённых элементов модели."));
  if (!geometry) return note;
  std::uint64_t of_families = 0, walls_of_families = 0, otherwise = 0;
  for (const auto& [id, reason] : geometry->left_out) {
    // Types go before their reason is looked at: with ids 1, 2, 3 and 9 left out as Family and 9
    // in types, of_families ends at 3.
    if (geometry->types.contains(id)) continue;
    switch (reason) {
      case quelmar::LeftOutReason::FamilyEditorClass:
      case quelmar::LeftOutReason::HiddenByDefault:
      case quelmar::LeftOutReason::DrawnByAnother:
      case quelmar::LeftOutReason::NothingPlaced:
      case quelmar::LeftOutReason::NotInElementTable: break;  // said by unlisted_elements_note
      case quelmar::LeftOutReason::Family: {
        ++of_families;
        // An element without a category still counts in of_families, just not as a wall, so the
        // wall count cannot exceed the family count.
        const auto category = geometry->element_categories.find(id);
        if (category != geometry->element_categories.end() &&
            category->second == quelmar::kWallsCategoryId)
          ++walls_of_families;
        break;
      }
      // A reason without a case above is counted here, so a new LeftOutReason is reported as a tie
      // to a view or another element until it gets its own case.
      default: ++otherwise;
    }
  }
  if (of_families > 0)
    note += " " + tr_format(
                      "{0} элементов с геометрией (из них стен: {1}) принадлежат самим "
                      "семействам, как стены-основы семейств дверей и окон, и в проекте не "
                      "показываются.",
                      of_families, walls_of_families);
  if (otherwise > 0)
    note += " " + tr_format(
                      "{0} элементов с геометрией принадлежат видам или другим элементам, "
                      "снесены или входят во второстепенные варианты.",
                      otherwise);
  return note;
}

std::optional<std::string> unlisted_elements_note(const quelmar::ModelGeometry* geometry) {
  if (!geometry) return std::nullopt;
  std::uint64_t unlisted = 0;
  for (const auto& [id, reason] : geometry->left_out)
    if (reason == quelmar::LeftOutReason::NotInElementTable) ++unlisted;
  if (unlisted == 0) return std::nullopt;
  return tr_format(
      "{0} размещённых элементов нет в таблице элементов документа, и модель их не загружает.",
      unlisted);
}

}  // namespace dorvek
