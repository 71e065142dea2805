#pragma once

// The order of the Revit add-in list.

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvek {

struct AddinOrderKey {
  std::optional<std::uint32_t> number;
  std::string_view name;
};

// Numbered entries first, larger numbers first; then (same number, or both
// without) by name after Unicode lower-casing, byte by byte, shorter first.
bool addin_entry_less(const AddinOrderKey& a, const AddinOrderKey& b);

}  // namespace dorvek
