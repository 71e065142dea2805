#pragma once

// The project's title data of the project information dialog. Eight texts,
// every key required, nothing trimmed or checked for form.

#include <string>

#include "src/json/record.hpp"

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

constexpr auto json_record(json::Tag<ProProjectInfo>) {
  using json::field;
  return json::record(
      "ProProjectInfo", field("org", &ProProjectInfo::org), field("name", &ProProjectInfo::name),
      field("number", &ProProjectInfo::number), field("client", &ProProjectInfo::client),
      field("address", &ProProjectInfo::address), field("status", &ProProjectInfo::status),
      field("date", &ProProjectInfo::date), field("gip", &ProProjectInfo::gip));
}

}  // namespace dorvek
