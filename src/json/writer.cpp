/*
 * Turns a sequence of calls into JSON text, appended to a caller's string or sent to a sink
 * through a staging buffer. A stack with one flag per open container decides commas and
 * indentation, so callers give brackets, keys and values in document order, with key() before each
 * value inside an object. The first error is kept and stops further output. It is returned by
 * finish(), which also sends the last staged bytes to the sink.
 */
#include "src/json/writer.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "src/json/sink.hpp"
#include "src/json/value.hpp"

namespace dorvek::json {
namespace {

constexpr std::size_t kStagingSize = 8192;

// Escape of each byte: 0 copies it, 'u' writes \u00XX, anything else the
// two-character escape with that letter.
constexpr std::array<char, 256> make_escapes() {
  // Starts as all zeros, so bytes from 0x80 up are copied and UTF-8 text passes unchanged.
  std::array<char, 256> escapes{};
  // Must come before the assignments below, which replace the u form for the control bytes that
  // have a short escape.
  for (int c = 0; c < 0x20; ++c) escapes[c] = 'u';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  escapes['\b'] = 'b';
  escapes['\t'] = 't';
  escapes['\n'] = 'n';
  escapes['\f'] = 'f';
  escapes['\r'] = 'r';
  return escapes;
}
constexpr std::array<char, 256> kEscapes = make_escapes();

const char* non_finite_name(double value) {
  // Tested first, since NaN > 0 is false and would otherwise give "-infinity".
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "infinity" : "-infinity";
}

}  // namespace

JsonWriter::JsonWriter(std::string& buffer, JsonLayout layout, NonFinite non_finite)
    : buffer_(&buffer), layout_(layout), non_finite_(non_finite) {}

JsonWriter::JsonWriter(JsonSink& sink, JsonLayout layout, NonFinite non_finite)
    : sink_(&sink), staging_(new char[kStagingSize]), layout_(layout), non_finite_(non_finite) {}

// Does not flush: bytes still staged for a sink are dropped unless finish() ran before.
JsonWriter::~JsonWriter() = default;

void JsonWriter::fail(std::string message) {
  if (failed_) return;
  failed_ = true;
  // The position is 0, 0 because a writer has no input line or column to point at.
  error_ = JsonError{std::move(message), 0, 0};
}

void JsonWriter::flush_staging() {
  if (staged_ == 0 || failed_) return;
  auto written = sink_->write(std::string_view(staging_.get(), staged_));
  // Cleared even if the sink refused the bytes; they are not sent again, as failed_ then blocks
  // all output.
  staged_ = 0;
  if (!written) {
    failed_ = true;
    error_ = std::move(written.error());
  }
}

void JsonWriter::put(const char* data, std::size_t size) {
  if (failed_) return;
  if (buffer_) {
    buffer_->append(data, size);
    return;
  }
  // staged_ stays within kStagingSize, so this subtraction cannot wrap, while staged_ + size
  // could. With 8000 bytes staged, 192 more still fit and 193 cause a flush.
  if (size <= kStagingSize - staged_) {
    std::memcpy(staging_.get() + staged_, data, size);
    staged_ += size;
    return;
  }
  flush_staging();
  if (failed_) return;
  // Large pieces skip the buffer, which also keeps the copy below within its bounds. The flush
  // above has to come first to keep the bytes in order.
  if (size >= kStagingSize) {
    if (auto written = sink_->write(std::string_view(data, size)); !written) {
      failed_ = true;
      error_ = std::move(written.error());
    }
    return;
  }
  std::memcpy(staging_.get(), data, size);
  staged_ = size;
}

void JsonWriter::put_char(char c) {
  if (buffer_ && !failed_) {
    buffer_->push_back(c);
  } else {
    put(&c, 1);
  }
}

void JsonWriter::newline_indent(std::size_t level) {
  static constexpr char kSpaces[] =
      "\n                                                                ";
  // sizeof also counts the line feed and the terminating zero, hence the 2.
  constexpr std::size_t kMaxChunk = sizeof kSpaces - 2;  // spaces after the line feed
  std::size_t spaces = 2 * level;
  std::size_t chunk = spaces < kMaxChunk ? spaces : kMaxChunk;
  put(kSpaces, 1 + chunk);
  for (spaces -= chunk; spaces > 0; spaces -= chunk) {
    chunk = spaces < kMaxChunk ? spaces : kMaxChunk;
    // Starts after the line feed, so deep levels get more spaces but no second line break.
    put(kSpaces + 1, chunk);
  }
}

void JsonWriter::before_value() {
  if (after_key_) {
    // key() has already written the comma and the indentation for this value.
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;  // the top-level value
  // An array element.
  const bool first = first_.back() != 0;
  first_.back() = 0;
  if (layout_ == JsonLayout::Compact) {
    if (!first) put_char(',');
  } else {
    if (!first) put_char(',');
    newline_indent(first_.size());
  }
}

void JsonWriter::open(char bracket) {
  // Runs before the push, since the comma and indentation belong to the enclosing container.
  before_value();
  put_char(bracket);
  first_.push_back(1);
}

void JsonWriter::close(char bracket) {
  const bool empty = first_.empty() || first_.back() != 0;
  // Popped before the line break so that the bracket lines up with the line that opened it.
  if (!first_.empty()) first_.pop_back();
  if (layout_ == JsonLayout::Indented && !empty) newline_indent(first_.size());
  put_char(bracket);
}

// Adds a level without writing a brace or a comma; the first key after it counts as the first
// member.
void JsonWriter::continue_object() { first_.push_back(1); }
void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view key) {
  // Needs an open level, from begin_object() or continue_object(): back() on an empty stack is
  // undefined.
  const bool first = first_.back() != 0;
  first_.back() = 0;
  if (!first) put_char(',');
  if (layout_ == JsonLayout::Indented) newline_indent(first_.size());
  // Kept for the error text in number(). It is the last key written, so a bad number in an array
  // is reported under the key before it.
  current_key_.assign(key);
  put_string(key);
  if (layout_ == JsonLayout::Indented) {
    put(": ", 2);
  } else {
    put_char(':');
  }
  after_key_ = true;
}

void JsonWriter::null() { put_scalar("null", 4); }

void JsonWriter::boolean(bool value) {
  if (value) {
    put_scalar("true", 4);
  } else {
    put_scalar("false", 5);
  }
}

void JsonWriter::string(std::string_view text) {
  before_value();
  put_string(text);
}

void JsonWriter::put_string(std::string_view text) {
  put_char('"');
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p < end; ++p) {
    const char escape = kEscapes[static_cast<unsigned char>(*p)];
    if (escape == 0) continue;
    // Writes the plain bytes gathered since the last escape in one piece: a"b goes out as a, the
    // escape, then b.
    put(run, static_cast<std::size_t>(p - run));
    if (escape == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(*p);
      const char text_u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      put(text_u, 6);
    } else {
      const char text_e[2] = {'\\', escape};
      put(text_e, 2);
    }
    run = p + 1;
  }
  put(run, static_cast<std::size_t>(end - run));
  put_char('"');
}

void JsonWriter::number(double value) {
  if (!std::isfinite(value)) {
    if (non_finite_ == NonFinite::WriteNull) {
      null();
      return;
    }
    if (current_key_.empty()) {
      fail(
          fmt::format("refusing to write {} as a number: it would be stored as null, which "
                      "does not read back as a number",
                      non_finite_name(value)));
    } else {
      fail(
          fmt::format("refusing to write {} in field `{}`: it would be stored as null, which "
                      "does not read back as a number",
                      non_finite_name(value), current_key_));
    }
    return;
  }
  char text[kMaxDoubleText];
  put_scalar(text, format_double(text, value, ExponentSign::Always));
}

// Ignores non_finite_, so value() can write a tree holding NaN or infinity without failing.
void JsonWriter::number_or_null(double value) {
  if (!std::isfinite(value)) {
    null();
    return;
  }
  char text[kMaxDoubleText];
  put_scalar(text, format_double(text, value, ExponentSign::Always));
}

void JsonWriter::value(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: null(); return;
    case JsonValue::Kind::Bool: boolean(*v.as_bool()); return;
    case JsonValue::Kind::U64: integer(*v.as_u64()); return;
    case JsonValue::Kind::I64: integer(*v.as_i64()); return;
    case JsonValue::Kind::F64: number_or_null(*v.as_f64()); return;
    case JsonValue::Kind::String: string(*v.as_string()); return;
    case JsonValue::Kind::Array:
      begin_array();
      for (const JsonValue& element : *v.as_array()) value(element);
      end_array();
      return;
    case JsonValue::Kind::Object:
      begin_object();
      for (const JsonMember& member : *v.as_object()) {
        key(member.key);
        value(member.value);
      }
      end_object();
      return;
  }
}

JsonResult<void> JsonWriter::finish() {
  // Flushed before the check, because the flush itself can fail. After an error, text already
  // written stays in the string or sink.
  if (sink_) flush_staging();
  if (failed_) return std::unexpected(error_);
  return {};
}

}  // namespace dorvek::json
