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
#include <unordered_set>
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
  // Upper-cased, e.g. "IFCWALL". In a file's table it points into the
  // file's own list of class names (a file names a few hundred classes
  // over hundreds of thousands of entities).
  std::string_view class_name;
  std::vector<StepValue> attributes;
};

// The entity table. Entities sit in one vector, found by id through a
// direct index while ids stay within a few times the entity count (real
// files number their entities 1, 2, 3 …) and through a hash map past it, so
// that a file with huge ids costs no more memory than one without. The
// import walks the table in id order many times; the order is kept once.
class StepFile {
 public:
  struct Entry {
    std::uint32_t id = 0;
    StepEntity entity;
  };

  const StepEntity* entity(std::uint32_t id) const;
  std::size_t size() const { return entries_.size(); }
  // Every entity once, in ascending id order (after `finish`).
  const std::vector<Entry>& entities() const;

  // Of several statements with one id, the last counts. Ids may come in any
  // order; `finish` after the last one puts them in order.
  void insert(std::uint32_t id, StepEntity entity);
  void finish();
  // The file's lasting copy of a class name, for `StepEntity::class_name`.
  std::string_view class_name(const std::string& name);

 private:
  std::uint32_t* slot_of(std::uint32_t id);

  std::vector<Entry> entries_;
  bool ascending_ = true;
  // Position in `entries_` + 1, 0 for none.
  std::vector<std::uint32_t> dense_;
  std::unordered_map<std::uint32_t, std::uint32_t> sparse_;
  // Node-based: a name keeps its address when the set grows or moves.
  std::unordered_set<std::string> class_names_;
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
