#pragma once

// A room's value of a parameter as a colour scheme keys its entries: an
// integer, a number, a text or an element id. Values of different kinds
// never match, an integer 5 and a number 5.0 included; numbers match bit
// for bit, −0 taken as +0.

#include <cstdint>
#include <string>
#include <variant>

namespace dorvek::native_sheet {

struct RoomElementIdValue {
  std::int64_t id = 0;
  friend bool operator==(const RoomElementIdValue&, const RoomElementIdValue&) = default;
};

class RoomParamValue {
 public:
  static RoomParamValue integer(std::int64_t v) { return RoomParamValue(Kind{v}); }
  static RoomParamValue number(double v) { return RoomParamValue(Kind{v == 0 ? 0.0 : v}); }
  static RoomParamValue text(std::string v) { return RoomParamValue(Kind{std::move(v)}); }
  static RoomParamValue element_id(std::int64_t v) {
    return RoomParamValue(Kind{RoomElementIdValue{v}});
  }

  friend bool operator<(const RoomParamValue& a, const RoomParamValue& b);
  friend bool operator==(const RoomParamValue& a, const RoomParamValue& b);

 private:
  using Kind = std::variant<std::int64_t, double, std::string, RoomElementIdValue>;
  explicit RoomParamValue(Kind value) : value_(std::move(value)) {}
  Kind value_;
};

}  // namespace dorvek::native_sheet
