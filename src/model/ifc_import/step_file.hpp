#pragma once

// The reader of ISO 10303-21 physical files (IFC STEP): every instance
// statement `#id=CLASS(attributes);` of the DATA section becomes an entity
// of the table, its class name upper-cased and its attributes parsed. It is
// lenient: a statement it cannot read is skipped and a value it cannot read
// ends the list that holds it; only a file that is no STEP file, has no DATA
// section or no entity at all fails. It knows nothing of IFC classes.
//
// Values nest at most kMaxStepNesting lists and typed values deep: a deeper
// value reads as none (ending the list that holds it), so a hostile file
// cannot exhaust the stack.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace dorvek {

inline constexpr std::size_t kMaxStepNesting = 200;

struct StepValue;

namespace step {
struct Null {};
struct Derived {};
struct Integer {
  std::int64_t value = 0;
};
struct Real {
  double value = 0;
};
struct String {
  std::string text;
};
struct Enumeration {
  std::string text;  // upper-cased ASCII letters
};
struct Ref {
  std::uint32_t id = 0;
};
struct List {
  std::vector<StepValue> items;
};
struct Typed {
  std::string keyword;
  std::unique_ptr<StepValue> inner;  // never null
};
}  // namespace step

using StepVariant = std::variant<step::Null, step::Derived, step::Integer, step::Real, step::String,
                                 step::Enumeration, step::Ref, step::List, step::Typed>;

struct StepValue : StepVariant {
  using StepVariant::StepVariant;

  template <class T>
  const T* get_if() const {
    return std::get_if<T>(static_cast<const StepVariant*>(this));
  }

  // Each accessor first looks through any number of `Typed` wrappers.
  std::optional<double> as_f64() const;        // Real, or Integer converted
  std::optional<std::int64_t> as_i64() const;  // Integer, or Real rounded and saturated
  std::optional<std::uint32_t> as_ref() const;
  std::optional<std::string_view> as_str() const;  // String or Enumeration
  std::optional<bool> as_logical() const;          // enumerations T, TRUE, F, FALSE
  const std::vector<StepValue>* as_list() const;
  // The innermost value below any `Typed` wrappers.
  const StepValue& innermost() const;
};

struct StepEntity {
  std::string class_name;  // upper-cased, e.g. "IFCWALL"
  std::vector<StepValue> attributes;
};

class StepFile {
 public:
  const StepEntity* entity(std::uint32_t id) const;
  std::size_t size() const { return entities_.size(); }
  const std::unordered_map<std::uint32_t, StepEntity>& entities() const { return entities_; }

  // Of several statements with one id, the last counts.
  void insert(std::uint32_t id, StepEntity entity);

 private:
  std::unordered_map<std::uint32_t, StepEntity> entities_;
};

struct StepCursor {
  std::string_view text;
  std::size_t position = 0;
};

// The file's bytes as text: a UTF-8 byte-order mark dropped, every invalid
// sequence replaced by U+FFFD.
std::string decode_step_text(std::span<const std::uint8_t> bytes);

// The entity table, or the (translated) reason the file cannot be read.
std::optional<StepFile> scan_step_entities(std::string_view text, std::string* error);

// Skips white space (tab, line feed, form feed, carriage return, space) and
// comments.
void skip_step_space(StepCursor& cursor);

// One value at the cursor (after white space and comments), or none.
std::optional<StepValue> parse_step_value(StepCursor& cursor);

// The characters between the quotes of a STEP string, decoded: doubled
// quotes, \X2\…\X0\, \X4\…\X0\, \X\hh, \S\c and \\ escapes.
std::string decode_step_string(std::string_view raw);

}  // namespace dorvek
