#include "src/app/home/addin_order.hpp"

#include "src/i18n/unicode_text.hpp"

namespace dorvek {

bool addin_entry_less(const AddinOrderKey& a, const AddinOrderKey& b) {
  if (a.number.has_value() != b.number.has_value()) return a.number.has_value();
  if (a.number && *a.number != *b.number) return *a.number > *b.number;
  // std::string compares as unsigned bytes, the shorter first on a common prefix.
  return to_lower_unicode(a.name) < to_lower_unicode(b.name);
}

}  // namespace dorvek
