#pragma once

// Error texts of the Revit Server client and the plan edge snapshot writer.

#include <string>
#include <string_view>

namespace dorvek {

// "Ошибка чтения ответа Revit Server: {0}" in the current language.
std::string revit_server_read_error(std::string_view error);

// An I/O error of the snapshot writers: its kind and text.
enum class IoErrorKind { Other };
struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string message;
};

// The writer's refusal when the face edges to store exceed its budget.
IoError snapshot_budget_error();

}  // namespace dorvek
