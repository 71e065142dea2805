/*
 * Turns the bytes of a clash report into tests with their results, in feet. The bytes become UTF-8
 * text, the Tokenizer cuts that text into tags and text runs, and the Interpreter collects these
 * into the currently open test, result and object. An item is passed to its parent when its end
 * tag arrives, so one that is never closed is not returned. Reading is lenient: missing or
 * malformed values fall back to defaults, and an error is returned only when no complete test was
 * found.
 */
#include "src/clash_review/navis_xml_import.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "src/clash_review/clash_review_edits.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

constexpr double kFeetPerMetre = 3.280839895013123;

// ---- Bytes to UTF-8.

std::string utf16_to_utf8(std::span<const std::uint8_t> bytes, bool little_endian) {
  // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600. A surrogate without its partner becomes U+FFFD, and the unit after it is then read on
  // its own.
  std::string out;
  out.reserve(bytes.size() / 2 * 3 / 2);
  const std::size_t units = bytes.size() / 2;  // an odd last byte is ignored
  auto unit = [&](std::size_t i) -> char32_t {
    const std::uint8_t x = bytes[2 * i];
    const std::uint8_t y = bytes[2 * i + 1];
    return little_endian ? char32_t(x | (y << 8)) : char32_t((x << 8) | y);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t(0xFFFD) : u);
  }
  return out;
}

// The text of the file: a view of the bytes themselves when they are valid
// UTF-8 (a 100 MB report is not copied), else a decoded copy in `storage`.
std::string_view decode_report(std::span<const std::uint8_t> bytes, std::string& storage) {
  // The byte-order mark alone selects UTF-16. The encoding named in the XML declaration is not
  // looked at, since the tokenizer skips that declaration.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    storage = utf16_to_utf8(bytes.subspan(2), true);
    return storage;
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    storage = utf16_to_utf8(bytes.subspan(2), false);
    return storage;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes = bytes.subspan(3);
  }
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // This view points into the caller's bytes, the other returns into storage, so both must outlive
  // the result.
  if (is_valid_utf8(raw)) return raw;
  storage = to_valid_utf8_lossy(raw);
  return storage;
}

// ---- Small text rules.

void ascii_lower_in_place(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Changes A to Z only. Bytes of multi-byte characters pass through untouched, so the text stays
// valid UTF-8, but Cyrillic capitals are not folded.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  ascii_lower_in_place(out);
  return out;
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Position of the first white-space code point at or after `from`, or npos.
std::size_t find_unicode_space(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (is_ascii_space(text[i])) return i;
      ++i;
      continue;
    }
    std::size_t next = i;
    auto c = decode_utf8(text, next);
    // A byte that does not decode is stepped over singly, so the loop always moves on.
    if (!c) {
      ++i;
      continue;
    }
    if (is_unicode_whitespace(*c)) return i;
    i = next;
  }
  return std::string_view::npos;
}

// Drops leading white space (Unicode) only.
std::string_view trim_front(std::string_view text) {
  // Trims both ends, then takes the original text from where the trimmed view begins, which keeps
  // the trailing space: " a " gives "a ". This needs the trimmed view to point into text; the
  // empty case returns first and so does not depend on its pointer.
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return trimmed;
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

std::string_view trim(std::string_view text) { return trim_unicode_whitespace(text); }

// A decimal number spanning the whole text; anything else, infinities and
// not-a-number included, is missing.
std::optional<double> read_number(std::string_view text) {
  // from_chars takes no leading plus, so one is removed here. "+-5" is then refused by hand,
  // because the remaining "-5" would parse. There is no trimming and no decimal comma: " 5" and
  // "1,5" both count as missing.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  // from_chars would read "inf" and "nan"; a report number is digits.
  for (char c : digits) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return std::nullopt;
    }
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value, std::chars_format::general);
  // The end check refuses a number with a tail, such as "1.5-2", where from_chars stops after 1.5.
  if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool ends_with(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

// ---- Tokens.

struct Attribute {
  std::string key;  // ASCII-lowercased
  std::string value;
};

enum class TokenKind : std::uint8_t { Text, Start, SelfClosing, End };

struct Token {
  TokenKind kind = TokenKind::Text;
  std::string name;  // ASCII-lowercased element name; the text of a Text token
  std::vector<Attribute> attributes;
};

// Stops at the first malformed pair and keeps those before it: name="a" x=5 y="2" yields just
// name, because the 5 has no quote. Values are unescaped here, so later code sees plain text.
void read_attributes(std::string_view rest, std::vector<Attribute>& out) {
  rest = trim_front(rest);
  while (!rest.empty()) {
    const std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return;
    Attribute attribute{ascii_lower(trim(rest.substr(0, eq))), {}};
    std::string_view after = trim_front(rest.substr(eq + 1));
    if (after.empty() || (after.front() != '"' && after.front() != '\'')) return;
    const char quote = after.front();
    const std::size_t close = after.find(quote, 1);
    if (close == std::string_view::npos) return;
    attribute.value = xml_unescape(after.substr(1, close - 1));
    out.push_back(std::move(attribute));
    rest = trim_front(after.substr(close + 1));
  }
}

// The tag between "<" and ">" as a token, or nothing when it is ignored.
bool read_tag(std::string_view inner, Token& token) {
  // False means there is no element name, as in an empty tag or a lone slash; the token may then
  // be partly overwritten and must not be used. The caller reuses one token, so old attributes
  // have to be cleared.
  inner = trim(inner);
  if (inner.empty()) return false;
  token.attributes.clear();
  if (inner.front() == '/') {
    const std::string_view rest = trim_front(inner.substr(1));
    if (rest.empty()) return false;
    // With no space found this is npos, and substr then takes the whole rest as the name. Anything
    // after the name of an end tag is dropped.
    const std::size_t space = find_unicode_space(rest, 0);
    token.kind = TokenKind::End;
    token.name = ascii_lower(rest.substr(0, space));
    return true;
  }
  token.kind = TokenKind::Start;
  // The slash has to go before the name is cut, or a tag without attributes would keep it as part
  // of its name.
  if (inner.back() == '/') {
    token.kind = TokenKind::SelfClosing;
    inner = trim(inner.substr(0, inner.size() - 1));
  }
  const std::size_t space = find_unicode_space(inner, 0);
  token.name = ascii_lower(inner.substr(0, space));
  if (token.name.empty()) return false;
  if (space != std::string_view::npos) read_attributes(inner.substr(space), token.attributes);
  return true;
}

// Cuts the text into tokens, one at a time; stops for good at markup that
// has no end.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  // Each pass either moves pos_ forward or stops, so the loop ends on any input. Comments and
  // CDATA are tested before the general "<!" case because they begin with the same two characters.
  // Blank runs and nameless tags produce no token.
  bool next(Token& token) {
    while (pos_ < text_.size()) {
      if (text_[pos_] != '<') {
        std::size_t lt = text_.find('<', pos_);
        if (lt == std::string_view::npos) lt = text_.size();
        const std::string_view run = trim(text_.substr(pos_, lt - pos_));
        pos_ = lt;
        if (run.empty()) continue;
        token.kind = TokenKind::Text;
        token.name = xml_unescape(run);
        token.attributes.clear();
        return true;
      }
      const std::string_view rest = text_.substr(pos_);
      if (rest.starts_with("<!--")) {
        if (!skip_past("-->", 4)) return false;
        continue;
      }
      if (rest.starts_with("<![CDATA[")) {
        const std::size_t close = text_.find("]]>", pos_ + 9);
        if (close == std::string_view::npos) return stop();
        const std::string_view content = trim(text_.substr(pos_ + 9, close - pos_ - 9));
        pos_ = close + 3;
        if (content.empty()) continue;
        token.kind = TokenKind::Text;
        // CDATA content is literal, so unlike an ordinary text run it is not unescaped.
        token.name = std::string(content);
        token.attributes.clear();
        return true;
      }
      if (rest.starts_with("<?")) {
        if (!skip_past("?>", 2)) return false;
        continue;
      }
      if (rest.starts_with("<!")) {
        if (!skip_past(">", 2)) return false;
        continue;
      }
      const std::size_t close = tag_end(pos_ + 1);
      if (close == std::string_view::npos) return stop();
      const std::string_view inner = text_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      if (read_tag(inner, token)) return true;
    }
    return false;
  }

 private:
  // Moving to the end makes all later calls return false as well.
  bool stop() {
    pos_ = text_.size();
    return false;
  }
  bool skip_past(std::string_view terminator, std::size_t opener) {
    const std::size_t at = text_.find(terminator, pos_ + opener);
    if (at == std::string_view::npos) return stop();
    pos_ = at + terminator.size();
    return true;
  }
  // The first ">" outside quotes, from `from`.
  std::size_t tag_end(std::size_t from) const {
    // A ">" inside a quoted value does not end the tag: on an opening quote the index jumps to the
    // matching one and the search goes on after it. A quote that is never closed gives npos, which
    // stops the tokenizer.
    for (std::size_t i = from; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '>') return i;
      if (c == '"' || c == '\'') {
        i = text_.find(c, i + 1);
        if (i == std::string_view::npos) return i;
      }
    }
    return std::string_view::npos;
  }

  // A view, so the decoded text must outlive the tokenizer.
  std::string_view text_;
  std::size_t pos_ = 0;
};

// ---- Interpretation.

const std::string* attribute(const Token& token, std::string_view name) {
  // The first match wins when an attribute is repeated.
  for (const Attribute& a : token.attributes) {
    if (a.key == name) return &a.value;
  }
  return nullptr;
}

std::optional<double> number_attribute(const Token& token, std::string_view name) {
  const std::string* value = attribute(token, name);
  return value ? read_number(*value) : std::nullopt;
}

// Feet per file unit: 6 inches times 1/12 is 0.5 ft. Metres and any unknown unit take the final
// return.
double unit_scale_of(std::string units) {
  ascii_lower_in_place(units);
  if (units == "ft" || units == "feet") return 1.0;
  if (units == "in" || units == "inches") return 1.0 / 12.0;
  if (units == "cm") return 0.03280839895013123;
  if (units == "mm" || units == "millimeters") return 0.0032808398950131233;
  return kFeetPerMetre;
}

// Looks for word parts, so "clearance" matches "clear". A type that matches nothing,
// "hard_conservative" included, becomes Hard.
ClashKind test_kind_of(const std::string* test_type) {
  if (!test_type) return ClashKind::Hard;
  const std::string type = ascii_lower(trim(*test_type));
  if (contains(type, "clear") || contains(type, "зазор")) return ClashKind::Clearance;
  if (contains(type, "dup") || contains(type, "дубл")) return ClashKind::Duplicate;
  if (contains(type, "inside") || contains(type, "внутр")) return ClashKind::Inside;
  return ClashKind::Hard;
}

// Compares whole words after trimming, in English and Russian, with both spellings of the letter
// ё. Missing or unknown text counts as New.
ClashStatus status_of(const std::string* text) {
  if (!text) return ClashStatus::New;
  const std::string s = ascii_lower(trim(*text));
  if (s == "active" || s == "активные" || s == "активная") return ClashStatus::Active;
  if (s == "reviewed" || s == "проверенные" || s == "проверена") return ClashStatus::Reviewed;
  if (s == "approved" || s == "подтвержденные" || s == "подтверждённые" || s == "согласована") {
    return ClashStatus::Approved;
  }
  if (s == "resolved" || s == "исправленные" || s == "исправлена") return ClashStatus::Resolved;
  return ClashStatus::New;
}

// Gathers the raw numbers and objects while the element is open, since the point and the objects
// arrive as children. assemble converts them once the end tag is seen.
struct OpenResult {
  ImportedClashResult result;
  std::vector<ImportedClashElement> objects;
  double distance = 0;  // file units
  double x = 0, y = 0, z = 0;
  ClashKind kind = ClashKind::Hard;
};

struct OpenTest {
  ImportedClashTest test;
  ClashKind kind = ClashKind::Hard;
};

// A state machine fed by start, text and end. The optionals say which test, result and object are
// open, elements_ holds the names of the open elements, and the flags tell which kind of block the
// current text belongs to. Calls must follow document order.
class Interpreter {
 public:
  void start(const Token& token) {
    const std::string& name = token.name;
    // A self-closing tag has no end tag to pop its name, so it is not pushed.
    if (token.kind == TokenKind::Start) elements_.push_back(name);
    // Handled before the check below because the point is usually a self-closing tag. A coordinate
    // that is missing or unreadable counts as 0, and a point outside a result is ignored.
    if (name == "pos3f") {
      if (result_) {
        result_->x = number_attribute(token, "x").value_or(0);
        result_->y = number_attribute(token, "y").value_or(0);
        result_->z = number_attribute(token, "z").value_or(0);
      }
      return;
    }
    // The elements below do their work at the end tag, so a self-closing one must not open any
    // state.
    if (token.kind != TokenKind::Start) return;
    if (name == "exchange") {
      // The unit has to be known before the first test, whose tolerance is converted as soon as
      // its start tag is read. Without the attribute the scale stays at metres.
      if (const std::string* units = attribute(token, "units")) scale_ = unit_scale_of(*units);
    } else if (name == "clashtest") {
      test_.emplace();
      const std::string* test_name = attribute(token, "name");
      test_->test.name = test_name ? *test_name : "Проверка XML";
      const auto tolerance = number_attribute(token, "tolerance");
      // Goes through feet to millimetres: 0.01 m is about 0.0328 ft, times 304.8 gives 10 mm. The
      // result is never below 0.1 mm, and a missing or unreadable tolerance becomes 2 mm.
      test_->test.tolerance_mm =
          tolerance ? std::max(std::abs(*tolerance) * scale_ * 304.8, 0.1) : 2.0;
      test_->kind = test_kind_of(attribute(token, "test_type"));
      // Drops the names of groups left open by an earlier test, so they can't label results here.
      groups_.clear();
    } else if (name == "clashgroup") {
      const std::string* group = attribute(token, "name");
      groups_.push_back(group ? *group : "Группа");
    } else if (name == "clashresult") {
      result_.emplace();
      const std::string* result_name = attribute(token, "name");
      result_->result.name = result_name ? *result_name : "Конфликт";
      result_->result.status = status_of(attribute(token, "status"));
      result_->distance = number_attribute(token, "distance").value_or(0);
      // With nested groups the innermost name is the one kept.
      if (!groups_.empty()) result_->result.group = groups_.back();
      result_->kind = test_ ? test_->kind : ClashKind::Hard;
    } else if (name == "clashobject") {
      builder_.emplace();
      // The rules that set a category fill it only while it is empty, so it has to start empty.
      builder_->category.clear();
    } else if (name == "comment") {
      user_.clear();
      body_.clear();
      in_comment_ = true;
    } else if (name == "smarttag") {
      tag_key_.clear();
      tag_value_.clear();
      in_smart_tag_ = true;
    } else if (name == "objectattribute") {
      attr_key_.clear();
      attr_value_.clear();
      in_object_attribute_ = true;
    } else if (name == "pathlink") {
      nodes_.clear();
      in_path_link_ = true;
    }
  }

  void text(const std::string& text) {
    static const std::string kNone;
    const std::string& top = elements_.empty() ? kNone : elements_.back();
    // Smart tags and object attributes both contain name and value elements, so the flag decides
    // where the text goes and the innermost element decides which half it is. The halves are
    // appended to, because a comment or CDATA section can split one text into several tokens.
    if (in_object_attribute_) {
      if (top == "name") attr_key_ += text;
      if (top == "value") attr_value_ += text;
    } else if (in_smart_tag_) {
      if (top == "name") tag_key_ += text;
      if (top == "value") tag_value_ += text;
    } else if (top == "node" && in_path_link_) {
      nodes_.push_back(text);
    } else if (!in_comment_) {
      // The first layer text wins, and it also stops a later category tag or path from replacing
      // the category.
      if (top == "layer" && builder_ && builder_->category.empty()) builder_->category = text;
    } else {
      if (top == "user") user_ += text;
      if (top == "body") body_ += text;
    }
  }

  void end(const std::string& name) {
    // Pops the innermost name without comparing it; the check lets a stray end tag through on an
    // empty stack.
    if (!elements_.empty()) elements_.pop_back();
    if (name == "comment") {
      const std::string_view body = trim(body_);
      // A comment with a blank body is dropped, while a blank user gets a general name instead.
      if (result_ && !body.empty()) {
        const std::string_view user = trim(user_);
        result_->result.comments.push_back({"Navisworks XML",
                                            user.empty() ? "Navisworks" : std::string(user), false,
                                            std::string(body), ""});
      }
      in_comment_ = false;
    } else if (name == "smarttag") {
      // Applied at the end tag, when key and value are both complete whichever came first.
      if (builder_) apply_smart_tag();
      in_smart_tag_ = false;
    } else if (name == "objectattribute") {
      if (builder_) apply_object_attribute();
      in_object_attribute_ = false;
    } else if (name == "pathlink") {
      if (builder_) apply_path_link();
      in_path_link_ = false;
    } else if (name == "clashobject") {
      if (builder_ && result_) result_->objects.push_back(std::move(*builder_));
      // Moving out of an optional leaves it engaged, so it must be reset, or later text would
      // still find an open object.
      builder_.reset();
    } else if (name == "clashresult") {
      // A result outside a test has nowhere to go and is dropped.
      if (result_ && test_) test_->test.results.push_back(assemble(std::move(*result_)));
      result_.reset();
    } else if (name == "clashtest") {
      if (test_) tests_.push_back(std::move(test_->test));
      test_.reset();
    } else if (name == "clashgroup") {
      if (!groups_.empty()) groups_.pop_back();
    }
  }

  // Moves the list out, so call it once, after the last token.
  std::vector<ImportedClashTest> take_tests() { return std::move(tests_); }

 private:
  // Sorts a tag by parts of its key, and the first value for a field wins. The order of the rules
  // matters: "Item Name" sets the name, and once a name is present such keys fall through to the
  // source file rule. A category key returns even if the category is already set, so it can't end
  // up as the name.
  void apply_smart_tag() {
    const std::string key = ascii_lower(tag_key_);
    ImportedClashElement& e = *builder_;
    if ((contains(key, "element id") || contains(key, "код элемента")) && e.id == 0) {
      if (auto id = parse_clash_element_id(tag_value_)) e.id = *id;
      return;
    }
    if (contains(key, "category") || contains(key, "категория")) {
      if (e.category.empty()) e.category = tag_value_;
      return;
    }
    if ((contains(key, "type") || contains(key, "name") || contains(key, "имя") ||
         contains(key, "тип")) &&
        e.name.empty()) {
      e.name = tag_value_;
      return;
    }
    if ((contains(key, "source file") || contains(key, "файл")) && e.source_file.empty()) {
      e.source_file = tag_value_;
    }
  }

  void apply_object_attribute() {
    const std::string key = ascii_lower(attr_key_);
    ImportedClashElement& e = *builder_;
    // An id of 0 means none has been found yet, so an unreadable value leaves room for a later
    // attribute.
    if ((contains(key, "element id") || key == "id" || contains(key, "код")) && e.id == 0) {
      if (auto id = parse_clash_element_id(attr_value_)) e.id = *id;
    }
  }

  // Fills just the fields still empty, reading the path from file to element. The nodes
  // "Project.rvt", "Level 1", "Walls", "Basic Wall" give that source file, the name "Basic Wall"
  // and the category "Walls". Because this runs at the end of the path, details read earlier in
  // the object take precedence.
  void apply_path_link() {
    ImportedClashElement& e = *builder_;
    if (e.source_file.empty()) {
      for (const std::string& node : nodes_) {
        // The suffixes are four bytes long, so a shorter node can't match.
        if (node.size() <= 3) continue;
        const std::string lower = ascii_lower(node);
        if (ends_with(lower, ".rvt") || ends_with(lower, ".nwc") || ends_with(lower, ".ifc")) {
          e.source_file = node;
          break;
        }
      }
    }
    if (e.name.empty() && !nodes_.empty()) e.name = nodes_.back();
    // With fewer than three nodes the one before last is more likely a file or level than a
    // category, so none is taken.
    if (e.category.empty() && nodes_.size() >= 3) e.category = nodes_[nodes_.size() - 2];
  }

  ImportedClashResult assemble(OpenResult open) const {
    ImportedClashResult result = std::move(open.result);
    // The first two objects become sides a and b in document order; further ones are ignored, and
    // a missing one leaves its side at the defaults.
    if (!open.objects.empty()) result.element_a = std::move(open.objects[0]);
    if (open.objects.size() > 1) result.element_b = std::move(open.objects[1]);
    quelmar::ClashHit& hit = result.hit;
    hit.a = result.element_a.id;
    hit.b = result.element_b.id;
    quelmar::ClashFields& f = hit.fields;
    // Penetrations may be written as negative distances, so the sign is dropped and the kind
    // decides the field: -0.6096 m in a hard test becomes a depth of 2 ft with distance 0.
    const double d = std::abs(open.distance * scale_);
    f.kind = detector_kind(open.kind);
    f.distance = open.kind == ClashKind::Clearance ? d : 0;
    f.depth = open.kind == ClashKind::Clearance ? 0 : d;
    f.point = {open.x * scale_, open.y * scale_, open.z * scale_};
    // The report holds a point but no clash box, so a cube is made around the point. Its half side
    // is half the depth, at least 0.5 ft: a depth of 2 ft gives 1 ft each way, and a clearance,
    // whose depth is 0, gives 0.5 ft.
    const double h = std::max(f.depth * 0.5, 0.5);
    for (int i = 0; i < 3; ++i) {
      f.zone_min[i] = f.point[i] - h;
      f.zone_max[i] = f.point[i] + h;
    }
    return result;
  }

  std::vector<ImportedClashTest> tests_;
  std::optional<OpenTest> test_;
  std::vector<std::string> groups_;
  std::optional<OpenResult> result_;
  std::optional<ImportedClashElement> builder_;
  std::vector<std::string> elements_;
  bool in_comment_ = false;
  bool in_smart_tag_ = false;
  bool in_object_attribute_ = false;
  bool in_path_link_ = false;
  std::string user_, body_, tag_key_, tag_value_, attr_key_, attr_value_;
  std::vector<std::string> nodes_;
  double scale_ = kFeetPerMetre;
};

// Appends the code point of a numeric reference body ("#65", "#x41"), or
// nothing when it is not a valid scalar value.
void append_numeric_reference(std::string& out, std::string_view name) {
  // The name must begin with "#", as the caller has checked. "#x41" is read in base 16 as 65 and
  // appends "A".
  std::string_view digits = name.substr(1);
  int base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return;
  std::uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
  // Overflow or trailing characters append nothing, so the whole reference vanishes from the text.
  if (ec != std::errc{} || ptr != end) return;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return;
  append_utf8(out, static_cast<char32_t>(value));
}

}  // namespace

// A single pass that never rereads its own output, so "&amp;lt;" becomes the text "&lt;" and not a
// bracket.
std::string xml_unescape(std::string_view text) {
  std::size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (amp != std::string_view::npos) {
    out.append(text, pos, amp - pos);
    const std::size_t semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos) {
      // No reference can start here or later: copy the rest as it is.
      pos = amp;
      break;
    }
    const std::string_view name = text.substr(amp + 1, semi - amp - 1);
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (!name.empty() && name.front() == '#') {
      append_numeric_reference(out, name);
    } else {
      // An unknown name is kept exactly as written, ampersand and semicolon included.
      out.append(text, amp, semi - amp + 1);
    }
    pos = semi + 1;
    amp = text.find('&', pos);
  }
  out.append(text, pos);
  return out;
}

std::expected<std::vector<ImportedClashTest>, std::string> import_navisworks_clash_xml(
    std::span<const std::uint8_t> bytes) {
  // Declared before the text because that view may point into it, and the tokenizer reads from the
  // view until the loop ends.
  std::string storage;
  const std::string_view text = decode_report(bytes, storage);
  Tokenizer tokenizer(text);
  Interpreter interpreter;
  Token token;
  while (tokenizer.next(token)) {
    switch (token.kind) {
      case TokenKind::Text: interpreter.text(token.name); break;
      case TokenKind::Start:
      // A self-closing tag causes no end call; start tells the two kinds apart by token.kind.
      case TokenKind::SelfClosing: interpreter.start(token); break;
      case TokenKind::End: interpreter.end(token.name); break;
    }
  }
  auto tests = interpreter.take_tests();
  // Only closed tests are counted. One without any results is still a test and makes the import
  // succeed.
  if (tests.empty())
    return std::unexpected("В XML-файле не найдены проверки Navisworks (<clashtest>).");
  return tests;
}

}  // namespace dorvek
