/*
 * Finds a file's size limit by its extension and words the refusal when the file is longer. The
 * refusal looks the limit up first, then shows both sizes in MiB.
 */
#include "src/model/import_file_limits.hpp"

#include <fmt/format.h>

#include "src/i18n/tr.hpp"

namespace dorvek {

namespace {
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string mebibytes_text(std::uint64_t bytes) {
  return fmt::format("{:.1f}", static_cast<double>(bytes) / (1024.0 * 1024.0));
}
}  // namespace

const ImportFileLimit* import_file_limit(std::string_view file_name) {
  // The last dot counts: "plan.v2.IFC" gives "IFC". A name that ends in a dot gives an empty
  // extension, which matches no entry.
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  const std::string_view extension = file_name.substr(dot + 1);
  for (const ImportFileLimit& limit : kImportFileLimits) {
    if (limit.extension.size() != extension.size()) continue;
    bool same = true;
    // Just the file's letters are lowered, so the table's own must be lower case already.
    for (std::size_t i = 0; i < extension.size() && same; ++i)
      same = ascii_lower(extension[i]) == limit.extension[i];
    if (same) return &limit;
  }
  return nullptr;
}

std::optional<std::string> import_file_size_refusal(std::string_view file_name,
                                                    std::uint64_t size) {
  const ImportFileLimit* limit = import_file_limit(file_name);
  // A file of exactly the limit passes, and one whose extension has no entry is not refused here.
  if (!limit || size <= limit->max_bytes) return std::nullopt;
  return tr_format(
      "Файл «{0}» слишком большой для импорта {1}: {2} МиБ, допустимо не более {3} МиБ.", file_name,
      limit->format, mebibytes_text(size), mebibytes_text(limit->max_bytes));
}

}  // namespace dorvek
