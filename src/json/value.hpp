#pragma once

// The generic JSON value: what MCP messages, process replies and other
// documents without a record of their own are read into, and what tool results
// are built as before they are written.
//
// Numbers keep their kind: an unsigned integer (any integer that is not
// negative), a signed one (negative integers) or a double; so 3 and 3.0 stay
// different. Object members are kept in byte order of their keys, and putting
// a key again replaces the earlier value, both when reading ("later key wins")
// and when building.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace dorvek::json {

class JsonValue;
struct JsonMember;

// Members in ascending byte order of their keys, each key once.
class JsonObject {
 public:
  JsonObject();
  JsonObject(const JsonObject&);
  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(const JsonObject&);
  JsonObject& operator=(JsonObject&&) noexcept;
  ~JsonObject();

  // Puts `value` under `key`, replacing a value already there.
  void insert(std::string key, JsonValue value);
  const JsonValue* find(std::string_view key) const;
  JsonValue* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  std::size_t size() const;
  bool empty() const;
  const std::vector<JsonMember>& members() const { return members_; }
  std::vector<JsonMember>::const_iterator begin() const;
  std::vector<JsonMember>::const_iterator end() const;

  // Takes members in any order, possibly with repeated keys; the later of two
  // equal keys wins. Used by the reader, which collects members first.
  static JsonObject from_unsorted(std::vector<JsonMember> members);

  friend bool operator==(const JsonObject&, const JsonObject&);

 private:
  std::vector<JsonMember> members_;
};

using JsonArray = std::vector<JsonValue>;

class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool b) : data_(b) {}
  // A signed integer that is not negative is held as unsigned, like one read
  // from text, so equal numbers compare equal whatever their C++ type.
  JsonValue(std::int64_t v);
  JsonValue(int v) : JsonValue(static_cast<std::int64_t>(v)) {}
  JsonValue(std::uint64_t v) : data_(v) {}
  JsonValue(unsigned v) : data_(static_cast<std::uint64_t>(v)) {}
  // NaN and the infinities become null: a value tree never holds them.
  JsonValue(double v);
  JsonValue(std::string s) : data_(std::move(s)) {}
  JsonValue(std::string_view s) : data_(std::string(s)) {}
  JsonValue(const char* s) : data_(std::string(s)) {}
  JsonValue(JsonArray a) : data_(std::move(a)) {}
  JsonValue(JsonObject o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_number() const {
    return kind() == Kind::U64 || kind() == Kind::I64 || kind() == Kind::F64;
  }

  // nullptr when the value is of another kind.
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const std::uint64_t* as_u64() const { return std::get_if<std::uint64_t>(&data_); }
  const std::int64_t* as_i64() const { return std::get_if<std::int64_t>(&data_); }
  const double* as_f64() const { return std::get_if<double>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const JsonArray* as_array() const { return std::get_if<JsonArray>(&data_); }
  JsonArray* as_array() { return std::get_if<JsonArray>(&data_); }
  const JsonObject* as_object() const { return std::get_if<JsonObject>(&data_); }
  JsonObject* as_object() { return std::get_if<JsonObject>(&data_); }
  // Any number as a double (integers converted); nullptr-like false otherwise.
  bool to_double(double& out) const;

  // Member of an object, or nullptr.
  const JsonValue* find(std::string_view key) const;

  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, JsonArray,
               JsonObject>
      data_;
};

struct JsonMember {
  std::string key;
  JsonValue value;
  friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

// Defined here, where JsonMember is complete.
inline std::size_t JsonObject::size() const { return members_.size(); }
inline bool JsonObject::empty() const { return members_.empty(); }
inline std::vector<JsonMember>::const_iterator JsonObject::begin() const {
  return members_.begin();
}
inline std::vector<JsonMember>::const_iterator JsonObject::end() const { return members_.end(); }

}  // namespace dorvek::json
