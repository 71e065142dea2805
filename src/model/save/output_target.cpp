#include "src/model/save/output_target.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

std::optional<std::string> separate_output_refusal(const Model& model,
                                                   const std::filesystem::path& target,
                                                   std::string_view own_file_text) {
  std::error_code ec;
  if (model.path) {
    const auto a = std::filesystem::weakly_canonical(*model.path, ec);
    const auto b = std::filesystem::weakly_canonical(target, ec);
    if (!ec && a == b) return std::string(own_file_text);
    if (std::filesystem::path(*model.path).lexically_normal() == target.lexically_normal())
      return std::string(own_file_text);
  }
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec)))
    return tr_format("Файл {0} — ссылка: выберите обычный файл.", target.string());
  // By the file's own mode, not by what this process may do: a file the
  // user made read-only stays unwritten even for a superuser.
  const auto status = std::filesystem::status(target, ec);
  if (!ec && std::filesystem::exists(status) &&
      (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
    return tr_format("Файл {0} доступен только для чтения.", target.string());
  return std::nullopt;
}

}  // namespace dorvek
