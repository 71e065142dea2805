#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "src/json/codec.hpp"

namespace dorvek::json {
namespace {

// Builds one generic value. Elements and members are first pushed on two
// stacks shared by the whole value and moved into containers of their exact
// size when their bracket closes: one allocation per container instead of a
// regrowth per doubling, which is most of the cost of a large document.
class ValueBuilder {
 public:
  explicit ValueBuilder(JsonReader& r) : r_(r) {}

  bool read(JsonValue& out) {
    const int c = r_.peek();
    switch (c) {
      case '"': {
        std::string_view text;
        if (!r_.read_string(text)) return false;
        out = JsonValue(std::string(text));
        return true;
      }
      case '[': return read_array(out);
      case '{': return read_object(out);
      case 't':
      case 'f': {
        bool b = false;
        if (!r_.read_bool(b)) return false;
        out = JsonValue(b);
        return true;
      }
      case 'n': out = JsonValue(); return r_.read_null();
      case -1: return r_.fail_syntax("EOF while parsing a value");
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          JsonNumber n;
          if (!r_.read_number(n, {})) return false;
          switch (n.kind) {
            case JsonNumber::Kind::U64: out = JsonValue(n.u64); break;
            case JsonNumber::Kind::I64: out = JsonValue(n.i64); break;
            case JsonNumber::Kind::F64: out = JsonValue(n.f64); break;
          }
          return true;
        }
        return r_.fail_syntax("expected value");
    }
  }

 private:
  bool read_array(JsonValue& out) {
    if (!r_.begin_array({})) return false;
    const std::size_t mark = values_.size();
    JsonReader::Seq seq;
    for (;;) {
      const auto step = r_.next_element(seq);
      if (step == JsonReader::Step::Error) return false;
      if (step == JsonReader::Step::End) break;
      // Read into a local: nested containers use the stack above this one.
      JsonValue element;
      if (!read(element)) return false;
      values_.push_back(std::move(element));
    }
    JsonArray array;
    array.reserve(values_.size() - mark);
    std::move(values_.begin() + static_cast<std::ptrdiff_t>(mark), values_.end(),
              std::back_inserter(array));
    values_.resize(mark);
    out = JsonValue(std::move(array));
    return true;
  }

  bool read_object(JsonValue& out) {
    if (!r_.begin_object({})) return false;
    const std::size_t mark = members_.size();
    JsonReader::Seq seq;
    for (;;) {
      const auto step = r_.next_key(seq);
      if (step == JsonReader::Step::Error) return false;
      if (step == JsonReader::Step::End) break;
      std::string_view key_view;
      if (!r_.read_key(key_view)) return false;
      std::string key(key_view);
      JsonValue value;
      if (!read(value)) return false;
      members_.push_back(JsonMember{std::move(key), std::move(value)});
    }
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(mark);
    // Ordered here, on the stack; stable so that among equal keys the last
    // one read is the last one kept. Insertion sort for the usual small
    // record, which also spares stable_sort's temporary buffer.
    auto less = [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; };
    if (!std::is_sorted(first, members_.end(), less)) {
      if (members_.end() - first <= 32) {
        for (auto it = first + 1; it < members_.end(); ++it) {
          JsonMember moving = std::move(*it);
          auto hole = it;
          for (; hole > first && less(moving, *(hole - 1)); --hole) *hole = std::move(*(hole - 1));
          *hole = std::move(moving);
        }
      } else {
        std::stable_sort(first, members_.end(), less);
      }
    }
    std::vector<JsonMember> members;
    members.reserve(static_cast<std::size_t>(members_.end() - first));
    for (auto it = first; it != members_.end(); ++it) {
      if (it + 1 != members_.end() && (it + 1)->key == it->key) continue;  // a later one wins
      members.push_back(std::move(*it));
    }
    members_.resize(mark);
    out = JsonValue(JsonObject::from_unsorted(std::move(members)));
    return true;
  }

  JsonReader& r_;
  std::vector<JsonValue> values_;
  std::vector<JsonMember> members_;
};

}  // namespace

bool Codec<JsonValue>::read(JsonReader& r, JsonValue& out) { return ValueBuilder(r).read(out); }

}  // namespace dorvek::json
