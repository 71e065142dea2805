#pragma once

// The project's title data of the project information dialog. Eight texts,
// every key required, nothing trimmed or checked for form.

#include <string>

namespace dorvek {

struct ProProjectInfo {
  std::string org;
  std::string name;
  std::string number;
  std::string client;
  std::string address;
  std::string status;
  std::string date;
  std::string gip;  // chief project engineer
  friend bool operator==(const ProProjectInfo&, const ProProjectInfo&) = default;

  static ProProjectInfo defaults();
};

}  // namespace dorvek
