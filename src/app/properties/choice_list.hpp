#pragma once

// Fixed drop-down lists: each entry is the label shown and the value a click
// writes. Lists are built as data so that what the user reads and what a
// click changes can be checked without drawing; the mark of the current
// entry is worked out as each entry is drawn, against the owner's value as
// it stands at that moment, so a click on an earlier entry already moves the
// mark of the later entries of the same frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/properties/palette_view.hpp"

namespace dorvek {

template <class Value>
struct Choice {
  std::string label;
  Value value;
  friend bool operator==(const Choice&, const Choice&) = default;
};

// Whether a click on the entry already current writes its value again. It
// matters where a write has a side effect beyond the owner's value.
enum class RepeatClick : std::uint8_t { Writes, WritesNothing };

// A click on `picked`: writes it into `current` by the rule; true when it wrote.
template <class Value>
bool pick_choice(Value& current, const Value& picked, RepeatClick repeat) {
  if (repeat == RepeatClick::WritesNothing && current == picked) return false;
  current = picked;
  return true;
}

// One selectable entry of the open drop-down list; true on a click.
bool choice_entry(std::string_view label, bool marked);

// Draws the entries inside an open combo box; true when a click wrote.
template <class Value>
bool choice_list_ui(const std::vector<Choice<Value>>& entries, Value& current, RepeatClick repeat) {
  bool wrote = false;
  for (const Choice<Value>& entry : entries)
    if (choice_entry(entry.label, current == entry.value))
      wrote = pick_choice(current, entry.value, repeat) || wrote;
  return wrote;
}

// The sampling budgets of a point-cloud load, in points, lightest first. The
// panel writes the interface thread's point budget as well on every click,
// the current entry's included (RepeatClick::Writes), so that the next load
// takes it.
std::vector<Choice<std::uint64_t>> cloud_budget_choices();

// The palette's category filter: everything selected first (no filter), then
// one entry per category of `categories` in its order, "Стены (3)"; the
// category labels are shown as the model gives them. A click always writes.
std::vector<Choice<std::optional<std::string>>> category_filter_choices(
    std::size_t selected, const CategoryMap& categories);

}  // namespace dorvek
