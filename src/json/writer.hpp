#pragma once

// JsonWriter: the one writer of every JSON text the editor produces. The text
// is fixed byte for byte (records written by one run are read by another, and
// fingerprints compare the bytes), so the layout rules live here only.
//
//   std::string text;
//   JsonWriter w(text, JsonLayout::Indented);
//   w.begin_object();
//   w.key("path"); w.string(path);
//   w.key("count"); w.integer(count);
//   w.end_object();
//   if (auto done = w.finish(); !done) ... done.error().message
//
// Record writers normally go through write_record/write_field (record.hpp).
//
// Layouts: compact (no whitespace at all) or indented (every member and array
// element on its own line, two spaces per level, ": " after keys; an empty
// array or object stays "[]"/"{}"). Nothing is written after the top-level
// value; a caller that wants a final line feed writes it itself.
//
// Failures are sticky: after the first one nothing more is written and
// finish() returns it. The caller then drops the partial text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "src/json/error.hpp"
#include "src/json/number_text.hpp"

namespace dorvek::json {

class JsonSink;
class JsonValue;

enum class JsonLayout : std::uint8_t { Compact, Indented };

// What number() does with NaN and the infinities. A reader of a plain number
// rejects null, so a stored document refuses them rather than become
// unreadable; a text that is only digested (never read back) may write null.
enum class NonFinite : std::uint8_t { Refuse, WriteNull };

class JsonWriter {
 public:
  // Appends to `buffer`, which the caller keeps.
  JsonWriter(std::string& buffer, JsonLayout layout, NonFinite non_finite = NonFinite::Refuse);
  // Through an 8192-byte buffer into `sink` (a file or a digest).
  JsonWriter(JsonSink& sink, JsonLayout layout, NonFinite non_finite = NonFinite::Refuse);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // For a caller that wrote the opening brace of the top-level object itself:
  // the writer carries on as if begin_object() had written it.
  void continue_object();

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Separator, indentation, the key as a JSON string and the colon; the value
  // follows with one of the calls below.
  void key(std::string_view key);

  void null();
  void boolean(bool value);
  void string(std::string_view text);
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) void integer(I value) {
    char text[kMaxIntegerText + 1];
    if constexpr (std::is_signed_v<I>) {
      put_scalar(text, format_i64(text, static_cast<std::int64_t>(value)));
    } else {
      put_scalar(text, format_u64(text, static_cast<std::uint64_t>(value)));
    }
  }
  // Shortest round-trip text, "1.0" for integral values, "1e+16" beyond the
  // plain range. NaN and infinities: see NonFinite.
  void number(double value);
  // NaN and infinities as null whatever the policy: for values whose reader
  // takes null as "absent" (optional numbers).
  void number_or_null(double value);
  // A generic value; objects come out in key order.
  void value(const JsonValue& value);

  // Ends the text with an error (the first one wins).
  void fail(std::string message);
  bool ok() const { return !failed_; }
  // The key most recently written, for messages about its value.
  std::string_view current_key() const { return current_key_; }

  // Pushes buffered bytes into the sink and reports the first failure. Call
  // once, after the top-level value.
  JsonResult<void> finish();

 private:
  void before_value();
  void put(const char* data, std::size_t size);
  void put(std::string_view text) { put(text.data(), text.size()); }
  void put_char(char c);
  void put_string(std::string_view text);
  void put_scalar(const char* text, std::size_t size) {
    before_value();
    put(text, size);
  }
  void newline_indent(std::size_t level);
  void open(char bracket);
  void close(char bracket);
  void flush_staging();

  std::string* buffer_ = nullptr;
  JsonSink* sink_ = nullptr;
  std::unique_ptr<char[]> staging_;
  std::size_t staged_ = 0;
  JsonLayout layout_;
  NonFinite non_finite_;
  bool failed_ = false;
  bool after_key_ = false;
  // One byte per open container: 1 while it has no member or element yet.
  std::string first_;
  std::string current_key_;  // a copy: map keys are formatted into scratch space
  JsonError error_;
};

}  // namespace dorvek::json
