#pragma once

// A click of the placement tool with a sample instance: a new native
// instance of the sample's type at the clicked point of the plan, turned by
// the tool's rotation, as a copy of the sample. The library's writer first
// places it in a copy of the document (its reason refuses the click, with
// the model unchanged); the model then takes the copy and its turn as one
// undo step, and the save writes them with the rest of the journal.

#include <array>
#include <cstddef>
#include <expected>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

struct NativeInstanceClick {
  ElementId sample = 0;  // a free-standing document instance of the type
  std::size_t level_index = 0;
  std::array<double, 2> point_mm{};  // plan millimetres
  double turn_radians = 0;           // counter-clockwise, about the new insertion point
};

struct PlacedNativeInstance {
  ElementId id = 0;  // the model's id of the new instance
  std::string name;  // the sample's display name
};

// The new instance, or the translated reason: "Выберите свободно
// размещённый образец на текущем уровне." for a sample that is no element
// of the plan's level (or no document element), "Выбранный прототип не
// имеет точки вставки." without an insertion point, and "Нативный
// экземпляр не размещён: {0}" with the writer's reason.
[[nodiscard]] std::expected<PlacedNativeInstance, std::string> place_native_instance(
    Model& model, const NativeInstanceClick& click);

}  // namespace dorvek
