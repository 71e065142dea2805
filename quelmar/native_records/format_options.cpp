/*
 * Resolves a format-options object against the document's units object. The defaults are read
 * first in either case, since an object with its own settings still takes its decimal symbol from
 * them; a failure at any step ends in an empty optional.
 */
#include "quelmar/native_records/format_options.hpp"

namespace quelmar {

std::optional<DefaultFormatOptions> read_default_format_options(const Object& units) {
  const ArchiveValue* inner = units.field("m_units");
  const Object* settings = inner ? inner->get_if<av::Obj>() : nullptr;
  if (!settings) return std::nullopt;
  const ArchiveValue* symbol = settings->field("m_decimalSymbol");
  const auto* decimal = symbol ? symbol->get_if<av::Int>() : nullptr;
  // Only 0 and 1 are accepted, 1 meaning comma; a 2 gives none instead of being taken as a decimal
  // point.
  if (!decimal || (decimal->value != 0 && decimal->value != 1)) return std::nullopt;
  const ArchiveValue* map = settings->field("m_formatOptionsMap");
  const auto* entries = map ? map->get_if<av::List>() : nullptr;
  if (!entries) return std::nullopt;
  // The entries are copied, so the result does not depend on the units object staying alive.
  return DefaultFormatOptions{decimal->value == 1, entries->items};
}

std::optional<LinearDimensionFormat> read_custom_format_options(const Object& options,
                                                                bool decimal_comma) {
  return LinearDimensionFormat::from_format_options(options, decimal_comma);
}

std::optional<FormatOptions> effective_format_options(const Object& options, const Object& units) {
  auto defaults = read_default_format_options(units);
  if (!defaults) return std::nullopt;
  const ArchiveValue* use_default = options.field("m_bUseDefault");
  const auto* flag = use_default ? use_default->get_if<av::Bool>() : nullptr;
  if (!flag) return std::nullopt;
  if (flag->value) return FormatOptions{std::move(*defaults)};
  // From here only decimal_comma of the defaults is used; their map entries are dropped.
  auto custom = read_custom_format_options(options, defaults->decimal_comma);
  if (!custom) return std::nullopt;
  return FormatOptions{std::move(*custom)};
}

}  // namespace quelmar
