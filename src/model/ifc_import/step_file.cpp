/*
 * Turns the bytes of a STEP file into a table of entities found by id. Bytes become valid UTF-8
 * text, one pass over the DATA section cuts it into statements, and a recursive parser reads the
 * attributes of each from its first parenthesis on. The parsing functions share a cursor and leave
 * it where reading stopped, so a caller can go on from there. Entities enter the table in file
 * order, and `finish` must run after the last insertion, before the ordered list is read. Entities
 * hold views of class names that the table owns, so they must not outlive it.
 */
#include "src/model/ifc_import/step_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

bool is_step_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_keyword_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

constexpr char32_t kReplacement = 0xFFFD;

// The length of the UTF-8 character starting at `i` (1 for a stray byte),
// so that a value never splits a character.
std::size_t char_length(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 1;
  // A character cut off by the end of the text counts as a stray byte, so the length stays inside
  // the text.
  if (i + n > text.size()) n = 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// Past white space and comments; a comment without its end runs to the end.
std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    if (is_step_space(text[i])) {
      ++i;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  return i;
}

// Moves `i` past the whole run of digits even when the number is too large, and gives none for no
// digits or a value above 4294967295.
std::optional<std::uint32_t> read_id_digits(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && is_ascii_digit(text[i])) ++i;
  if (i == start) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t k = start; k < i; ++k) {
    value = value * 10 + static_cast<std::uint64_t>(text[k] - '0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the run is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// optional sign; digits with an optional fraction, or a fraction alone;
// optional exponent with optional sign and at least one digit.
bool is_decimal_float(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && is_ascii_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_ascii_digit(t[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together: "5." and ".5" pass, "." and "-." do
  // not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < t.size() && is_ascii_digit(t[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // The whole token must be used up, so "1.2.3" is refused at its second point.
  return i == t.size();
}

std::optional<double> read_double(std::string_view token) {
  if (!is_decimal_float(token)) return std::nullopt;
  // from_chars takes a leading minus but no plus. The check above has already refused the words it
  // would accept, such as "inf" and "nan".
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // Out of range still reads: overflow gives the infinity a float reading gives.
  if (end != token.data() + token.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    return token.front() == '-' ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
  }
  return value;
}

std::optional<StepValue> parse_value(StepCursor& c, std::size_t depth);

// Takes the longest run that looks like a number, then judges it. The caller has checked the first
// character, so the scan starts at the second.
std::optional<StepValue> parse_number(StepCursor& c) {
  const std::string_view t = c.text;
  const std::size_t start = c.position;
  std::size_t i = start + 1;
  bool real = t[start] == '.';  // a point or an exponent makes it a real
  while (i < t.size()) {
    const char ch = t[i];
    if (is_ascii_digit(ch)) {
      ++i;
    } else if (ch == '.' || ch == 'E' || ch == 'e') {
      real = true;
      ++i;
    } else if ((ch == '+' || ch == '-') && (t[i - 1] == 'E' || t[i - 1] == 'e')) {
      ++i;
    } else {
      break;
    }
  }
  // The cursor moves before the token is judged, so a malformed number is consumed although it
  // gives no value.
  c.position = i;
  const std::string_view token = t.substr(start, i - start);
  if (real) {
    const auto value = read_double(token);
    if (!value) return std::nullopt;
    return StepValue(step::Real{*value});
  }
  std::string_view digits = token;
  if (digits.front() == '+') digits.remove_prefix(1);
  // A sign alone is no number.
  if (digits.empty() || digits == "-") return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (end != digits.data() + digits.size()) return std::nullopt;
  // An integer outside 64 bits is kept as a Real: 9223372036854775808, one above the largest,
  // reads as about 9.22e18.
  if (ec == std::errc::result_out_of_range) {
    const auto real = read_double(token);
    if (!real) return std::nullopt;
    return StepValue(step::Real{*real});
  }
  return StepValue(step::Integer{value});
}

// Reads one value and leaves the cursor behind it. `depth` counts the lists and typed values
// around this one; both add one before they recurse, which bounds the stack.
std::optional<StepValue> parse_value(StepCursor& c, std::size_t depth) {
  const std::string_view t = c.text;
  c.position = skip_space(t, c.position);
  if (c.position >= t.size()) return std::nullopt;
  const char first = t[c.position];
  switch (first) {
    case '$': ++c.position; return StepValue(step::Null{});
    case '*': ++c.position; return StepValue(step::Derived{});
    case '#': {
      ++c.position;
      const auto id = read_id_digits(t, c.position);
      if (!id) return std::nullopt;
      return StepValue(step::Ref{*id});
    }
    case '\'': {
      const std::size_t start = c.position + 1;
      std::size_t i = start;
      // A doubled quote stands for one quote inside the string, so it is stepped over here and
      // undoubled by the decoder: 'it''s' hands over it''s. A string without its closing quote
      // takes the rest of the text.
      while (i < t.size()) {
        if (t[i] == '\'') {
          if (i + 1 < t.size() && t[i + 1] == '\'') {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      std::string text = decode_step_string(t.substr(start, i - start));
      c.position = i < t.size() ? i + 1 : t.size();
      return StepValue(step::String{std::move(text)});
    }
    // The points are dropped, so .T. is stored as "T". Without a second point the rest of the text
    // is taken.
    case '.': {
      const std::size_t start = c.position + 1;
      const std::size_t end = t.find('.', start);
      const std::size_t stop = end == std::string_view::npos ? t.size() : end;
      c.position = end == std::string_view::npos ? t.size() : end + 1;
      return StepValue(step::Enumeration{upper_ascii(t.substr(start, stop - start))});
    }
    case '(': {
      // Deeper than any real file nests: the value reads as none.
      if (depth >= kMaxStepNesting) return std::nullopt;
      ++c.position;
      step::List list;
      while (true) {
        c.position = skip_space(t, c.position);
        // A list without its closing parenthesis ends with the text and keeps its items.
        if (c.position >= t.size()) break;
        if (t[c.position] == ')') {
          ++c.position;
          break;
        }
        auto item = parse_value(c, depth + 1);
        // The items before an unreadable one stay: (1,?,2) gives a list holding just 1.
        if (!item) break;
        list.items.push_back(std::move(*item));
        c.position = skip_space(t, c.position);
        // The comma is optional, so (1 2) gives two items, and (1,) gives one because the
        // parenthesis is met before another value is tried.
        if (c.position < t.size() && t[c.position] == ',') ++c.position;
      }
      return StepValue(std::move(list));
    }
    default: break;
  }
  if (first == '+' || first == '-' || is_ascii_digit(first)) return parse_number(c);
  const std::size_t start = c.position;
  std::size_t i = start;
  while (i < t.size() && is_keyword_char(t[i])) ++i;
  // No value starts here. Stepping over the whole UTF-8 character moves the cursor on without
  // leaving it in the middle of one.
  if (i == start) {
    c.position += char_length(t, start);
    return std::nullopt;
  }
  std::string keyword = upper_ascii(t.substr(start, i - start));
  c.position = skip_space(t, i);
  // A word followed by a parenthesis is a typed value: IFCLABEL('a') becomes the keyword and the
  // String inside it. One inner value is read.
  if (c.position < t.size() && t[c.position] == '(') {
    if (depth >= kMaxStepNesting) return std::nullopt;
    ++c.position;
    auto inner = parse_value(c, depth + 1);
    c.position = skip_space(t, c.position);
    if (c.position < t.size() && t[c.position] == ')') ++c.position;
    // An unreadable inner value is stored as Null, because `innermost` follows the pointer without
    // checking it.
    return StepValue(step::Typed{
        std::move(keyword),
        std::make_unique<StepValue>(inner ? std::move(*inner) : StepValue(step::Null{}))});
  }
  // A word without parentheses reads like an enumeration, so a bare T answers `as_logical` just as
  // .T. does.
  return StepValue(step::Enumeration{std::move(keyword)});
}

// The whole group must be hexadecimal, after an optional plus: "00G1" gives none, not the value of
// its first digits. Callers pass at most eight digits, which fit 32 bits.
std::optional<std::uint32_t> hex_value(std::string_view group) {
  std::string_view digits = group;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Joins surrogate pairs into one code point. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600.
void append_utf16(std::string& out, const std::vector<char16_t>& units) {
  for (std::size_t k = 0; k < units.size(); ++k) {
    const char16_t u = units[k];
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                           (static_cast<char32_t>(units[k + 1]) - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Half a pair has no valid UTF-8 form, so it is replaced to keep the output valid.
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
}

}  // namespace

// ---- values ---------------------------------------------------------------

const StepValue& StepValue::innermost() const {
  const StepValue* v = this;
  while (const auto* typed = v->get_if<step::Typed>()) v = typed->inner.get();
  return *v;
}

std::optional<double> StepValue::as_f64() const {
  const StepValue& v = innermost();
  if (const auto* r = v.get_if<step::Real>()) return r->value;
  if (const auto* i = v.get_if<step::Integer>()) return static_cast<double>(i->value);
  return std::nullopt;
}

std::optional<std::int64_t> StepValue::as_i64() const {
  const StepValue& v = innermost();
  if (const auto* i = v.get_if<step::Integer>()) return i->value;
  const auto* r = v.get_if<step::Real>();
  if (!r) return std::nullopt;
  const double rounded = std::round(r->value);  // halves away from zero
  // Converting NaN or a value out of range to an integer is undefined in C++, so these cases are
  // settled before the cast.
  if (std::isnan(rounded)) return 0;
  // The bounds are 2^63 and -2^63, which a double holds exactly. The upper one is already too
  // large for the type, hence >=, while the lower one still fits, hence <.
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

std::optional<std::uint32_t> StepValue::as_ref() const {
  const auto* r = innermost().get_if<step::Ref>();
  return r ? std::optional(r->id) : std::nullopt;
}

// The view points into this value and ends with it.
std::optional<std::string_view> StepValue::as_str() const {
  const StepValue& v = innermost();
  if (const auto* s = v.get_if<step::String>()) return s->text;
  if (const auto* e = v.get_if<step::Enumeration>()) return e->text;
  return std::nullopt;
}

std::optional<bool> StepValue::as_logical() const {
  const auto* e = innermost().get_if<step::Enumeration>();
  if (!e) return std::nullopt;
  if (e->text == "T" || e->text == "TRUE") return true;
  if (e->text == "F" || e->text == "FALSE") return false;
  return std::nullopt;
}

// Null means the value is no list; an empty list gives a pointer to an empty vector.
const std::vector<StepValue>* StepValue::as_list() const {
  const auto* l = innermost().get_if<step::List>();
  return l ? &l->items : nullptr;
}

// ---- the table ------------------------------------------------------------

const StepEntity* StepFile::entity(std::uint32_t id) const {
  std::uint32_t position = 0;
  // An id inside the direct index is looked up there alone. That is enough because `slot_of` moves
  // map entries over whenever the index grows past them. The pointer returned lasts until the next
  // insertion or sort.
  if (id < dense_.size()) {
    position = dense_[id];
  } else if (const auto it = sparse_.find(id); it != sparse_.end()) {
    position = it->second;
  }
  return position ? &entries_[position - 1].entity : nullptr;
}

// The index cell of `id`, made when missing: in the direct index while the
// id is below four times the entity count plus 64 Ki, else in the map.
std::uint32_t* StepFile::slot_of(std::uint32_t id) {
  // With no entities yet the limit is 65536, and with 1000 it is 69536, so moderate gaps between
  // ids stay in the direct index.
  const std::uint64_t dense_limit = 4 * static_cast<std::uint64_t>(entries_.size()) + (1u << 16);
  if (id < dense_.size() || id < dense_limit) {
    if (id >= dense_.size()) {
      // Grows geometrically, within the limit, moving what the map held.
      const std::uint64_t wanted = std::max<std::uint64_t>(id + 1, dense_.size() * 2);
      // With 1000 cells and id 1000, 2000 cells are wanted and the limit allows them. New cells
      // start at 0, which means no entity.
      dense_.resize(static_cast<std::size_t>(std::min(wanted, std::max<std::uint64_t>(dense_limit, id + 1))), 0);
      for (auto it = sparse_.begin(); it != sparse_.end();) {
        if (it->first < dense_.size()) {
          dense_[it->first] = it->second;
          it = sparse_.erase(it);
        } else {
          ++it;
        }
      }
    }
    return &dense_[id];
  }
  // A missing key is created with 0, the same mark for no entity as in the direct index.
  return &sparse_[id];
}

void StepFile::insert(std::uint32_t id, StepEntity entity) {
  // The pointer stays good through the push_back below, which moves entries but not index cells.
  std::uint32_t* slot = slot_of(id);
  if (*slot) {
    // A repeated id replaces the entity in place, so ids stay unique and the order is not
    // disturbed.
    entries_[*slot - 1].entity = std::move(entity);
    return;
  }
  // Comparing with the last entry is enough: ids 1, 5, 3 clear the flag at 3, and it stays cleared
  // until `finish`.
  if (!entries_.empty() && id < entries_.back().id) ascending_ = false;
  entries_.push_back(Entry{id, std::move(entity)});
  *slot = static_cast<std::uint32_t>(entries_.size());
}

std::string_view StepFile::class_name(const std::string& name) {
  // Inserting a known name returns the stored one, so equal names share one copy.
  return *class_names_.insert(name).first;
}

const std::vector<StepFile::Entry>& StepFile::entities() const {
  // Only `finish` orders them: reading before it is the caller's fault.
  if (!ascending_) std::abort();
  return entries_;
}

// Puts the entries in id order, and the index with them, once after the
// last insertion: real files come ordered and cost one pass.
void StepFile::finish() {
  if (ascending_) return;
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.id < b.id; });
  // Sorting moved the entries, so their cells are rewritten. Ids 5 and 3 had positions 1 and 2;
  // afterwards 3 has 1 and 5 has 2.
  for (std::size_t k = 0; k < entries_.size(); ++k) *slot_of(entries_[k].id) = static_cast<std::uint32_t>(k + 1);
  ascending_ = true;
}

std::string decode_step_text(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  std::string out;
  out.reserve(bytes.size() - i);
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      // STEP text is ASCII but for the odd name: copy the run whole.
      std::size_t end = i + 1;
      while (end < bytes.size() && bytes[end] < 0x80) ++end;
      out.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
      i = end;
      continue;
    }
    // The length the lead byte announces and the range its second byte must
    // lie in (which excludes overlong forms, surrogates and code points
    // above U+10FFFF).
    std::size_t n = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    // Bytes 80 to C1 and F5 to FF cannot start a character, so each is replaced on its own.
    if (n == 0) {
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    // The longest valid prefix of the sequence is replaced as one.
    std::size_t k = 1;
    while (k < n && i + k < bytes.size()) {
      const std::uint8_t c = bytes[i + k];
      const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      if (!ok) break;
      ++k;
    }
    if (k == n) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
    } else {
      append_utf8(out, kReplacement);
    }
    // Only the bytes that matched are passed. E2 82 41 gives one replacement for the first two
    // bytes, and 41 is then read as the letter A.
    i += k;
  }
  return out;
}

void skip_step_space(StepCursor& cursor) {
  cursor.position = skip_space(cursor.text, cursor.position);
}

std::optional<StepValue> parse_step_value(StepCursor& cursor) { return parse_value(cursor, 0); }

std::string decode_step_string(std::string_view raw) {
  // Without a backslash or a doubled quote there is nothing to decode, and the text is copied
  // whole.
  if (raw.find('\\') == std::string_view::npos && raw.find("''") == std::string_view::npos)
    return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    if (raw.compare(i, 2, "''") == 0) {
      out.push_back('\'');
      i += 2;
      continue;
    }
    if (raw[i] == '\\') {
      if (raw.compare(i, 4, "\\X2\\") == 0) {
        const std::size_t end = raw.find("\\X0\\", i + 4);
        if (end != std::string_view::npos) {
          const std::string_view run = raw.substr(i + 4, end - i - 4);
          std::vector<char16_t> units;
          for (std::size_t g = 0; g + 4 <= run.size(); g += 4)
            if (const auto v = hex_value(run.substr(g, 4)); v && *v <= 0xFFFF)
              units.push_back(static_cast<char16_t>(*v));
          append_utf16(out, units);
          i = end + 4;
          continue;
        }
      } else if (raw.compare(i, 4, "\\X4\\") == 0) {
        const std::size_t end = raw.find("\\X0\\", i + 4);
        if (end != std::string_view::npos) {
          const std::string_view run = raw.substr(i + 4, end - i - 4);
          for (std::size_t g = 0; g + 8 <= run.size(); g += 8) {
            const auto v = hex_value(run.substr(g, 8));
            // Eight digits are one whole code point here, so surrogates have no use and are
            // dropped along with values above 10FFFF.
            if (v && *v <= 0x10FFFF && !(*v >= 0xD800 && *v <= 0xDFFF))
              append_utf8(out, static_cast<char32_t>(*v));
          }
          i = end + 4;
          continue;
        }
      } else if (raw.compare(i, 3, "\\X\\") == 0 && i + 5 <= raw.size() &&
                 is_hex_digit(raw[i + 3]) && is_hex_digit(raw[i + 4])) {
        // The two digits are the code point itself: \X\E9 gives é, U+00E9, written as two bytes of
        // UTF-8.
        append_utf8(out, static_cast<char32_t>(*hex_value(raw.substr(i + 3, 2))));
        i += 5;
        continue;
      } else if (raw.compare(i, 3, "\\S\\") == 0 && i + 4 <= raw.size() &&
                 static_cast<unsigned char>(raw[i + 3]) < 0x80) {
        // The character stands for the code point 128 above it: \S\i is 105 + 128 = 233, which is
        // é.
        append_utf8(out, static_cast<char32_t>(static_cast<unsigned char>(raw[i + 3]) + 128));
        i += 4;
        continue;
      } else if (raw.compare(i, 2, "\\\\") == 0) {
        out.push_back('\\');
        i += 2;
        continue;
      }
    }
    // Everything else is copied byte by byte, including a backslash that starts no complete
    // escape.
    out.push_back(raw[i]);
    ++i;
  }
  return out;
}

std::optional<StepFile> scan_step_entities(std::string_view text, std::string* error) {
  // Callers may pass a null `error` when they do not need the reason.
  const auto fail = [&](std::string_view translated) -> std::optional<StepFile> {
    if (error) *error = std::string(translated);
    return std::nullopt;
  };
  if (text.find("ISO-10303-21") == std::string_view::npos &&
      text.find("DATA;") == std::string_view::npos)
    return fail(tr("Файл не похож на IFC STEP (ISO-10303-21)."));
  const std::size_t data = text.find("DATA;");
  if (data == std::string_view::npos) return fail(tr("В IFC отсутствует секция DATA;."));
  const std::size_t start = data + 5;
  const std::size_t end_marker = text.find("ENDSEC;", start);
  // Without ENDSEC; the section runs to the end of the text, so a truncated file still gives the
  // entities before the cut.
  const std::string_view section =
      text.substr(start, (end_marker == std::string_view::npos ? text.size() : end_marker) - start);

  StepFile file;
  std::string name;  // reused: most class names are too long to sit inline
  // The way to recover from text that is no instance statement: go on after the next semicolon, or
  // stop at the end.
  const auto skip_past_semicolon = [&](std::size_t from) {
    const std::size_t semi = section.find(';', from);
    return semi == std::string_view::npos ? section.size() : semi + 1;
  };
  std::size_t i = 0;
  while (true) {
    i = skip_space(section, i);
    if (i >= section.size()) break;
    if (section[i] != '#') {
      i = skip_past_semicolon(i);
      continue;
    }
    std::size_t digits = i + 1;
    const auto id = read_id_digits(section, digits);
    if (!id) {
      i = skip_past_semicolon(i + 1);
      continue;
    }
    std::size_t equals_or_end = digits;
    while (equals_or_end < section.size() && section[equals_or_end] != '=' &&
           section[equals_or_end] != ';')
      ++equals_or_end;
    if (equals_or_end == section.size()) equals_or_end = std::string_view::npos;
    // A semicolon before any equals sign, as in "#5;", means nothing is assigned, so reading
    // resumes right after it.
    if (equals_or_end == std::string_view::npos || section[equals_or_end] == ';') {
      i = equals_or_end == std::string_view::npos ? section.size() : equals_or_end + 1;
      continue;
    }
    // The statement's end: the first ';' outside strings and comments.
    std::size_t k = equals_or_end + 1;
    bool in_string = false;
    // Jumps from one character that matters to the next.
    while (k < section.size()) {
      // A semicolon inside quotes, as in 'a;b', must not end the statement, so the search goes
      // straight to the closing quote.
      if (in_string) {
        const std::size_t quote = section.find('\'', k);
        k = quote == std::string_view::npos ? section.size() : quote + 1;
        in_string = false;  // a doubled quote reopens at once
        continue;
      }
      // A plain loop: find_first_of looks each character up in the set
      // with a call of its own, which was most of the scan.
      while (k < section.size() && section[k] != '\'' && section[k] != ';' && section[k] != '/')
        ++k;
      if (k == section.size()) break;
      const char ch = section[k];
      if (ch == '\'') {
        in_string = true;
        ++k;
      } else if (ch == '/' && k + 1 < section.size() && section[k + 1] == '*') {
        const std::size_t close = section.find("*/", k + 2);
        k = close == std::string_view::npos ? section.size() : close + 2;
      } else if (ch == ';') {
        break;
      } else {
        // A slash that opens no comment is an ordinary character.
        ++k;
      }
    }
    const std::string_view body =
        trim_unicode_whitespace(section.substr(equals_or_end + 1, k - equals_or_end - 1));
    // Set before the body is judged, so that the `continue` lines below resume at the next
    // statement.
    i = k < section.size() ? k + 1 : section.size();
    if (body.empty() || body.front() == '(') continue;  // complex instances are not read
    const std::size_t open = body.find('(');
    if (open == std::string_view::npos) continue;
    // The cursor starts on the parenthesis, so the attributes are read as one list at depth 0.
    StepCursor cursor{body, open};
    auto value = parse_step_value(cursor);
    if (!value) continue;
    StepEntity entity;
    name.assign(trim_unicode_whitespace(body.substr(0, open)));
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The view must come from the table's own copy, since `name` is overwritten by the next
    // statement.
    entity.class_name = file.class_name(name);
    // The cast is needed because std::get_if takes the variant itself, not a type derived from it.
    // The items are moved, as typed values cannot be copied.
    if (auto* list = std::get_if<step::List>(static_cast<StepVariant*>(&*value)))
      entity.attributes = std::move(list->items);
    file.insert(*id, std::move(entity));
  }
  file.finish();
  if (file.size() == 0) return fail(tr("В IFC не найдено ни одной сущности в секции DATA."));
  // The return moves the table. The set's nodes go along unchanged, so the class name views stay
  // valid.
  return file;
}

}  // namespace dorvek
