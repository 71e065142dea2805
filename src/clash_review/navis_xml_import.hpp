#pragma once

// Reading a Navisworks clash report (the clash-test XML exchange form), in
// English or Russian wording, as Navisworks writes it and as our own export
// writes it.
//
// The reader is deliberately lenient, and that is why it is not a validating
// XML parser (libxml2 or expat refuse the reports it must read): a tokenizer
// of our own that
//  - stops quietly at the first comment, CDATA section, declaration or tag
//    that has no end, keeping everything closed before it;
//  - decodes only the five named entities and numeric references;
//  - skips DOCTYPE and every declaration, leaving their entities unexpanded;
//  - skips every element it does not know and defaults every missing or
//    unreadable attribute.
// Bytes starting FF FE / FE FF are UTF-16 (LE / BE); anything else is UTF-8
// (a leading EF BB BF skipped), malformed sequences reading as U+FFFD.
// Lengths are in the file's `units` (metres when absent) and come out in
// feet. The reader holds only what one open test needs beyond its output,
// so its time and memory grow with the file, never faster.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/clash/clash_detector.hpp"
#include "src/clash_review/review_bundle.hpp"

namespace dorvek {

// How a report describes one element of a clash.
struct ImportedClashElement {
  std::string category = "Элемент";
  std::string name;
  std::string source_file;
  std::int64_t id = 0;  // 0: the report gave none

  friend bool operator==(const ImportedClashElement&, const ImportedClashElement&) = default;
};

struct ImportedClashResult {
  std::string name;
  std::string group;  // the innermost clash group open at the result; empty outside groups
  ImportedClashElement element_a;
  ImportedClashElement element_b;
  std::vector<ClashComment> comments;
  quelmar::ClashHit hit;  // a, b from the elements; lengths in feet; kind of the test
  ClashStatus status = ClashStatus::New;
};

struct ImportedClashTest {
  std::string name;
  std::vector<ImportedClashResult> results;  // in the order their elements close
  double tolerance_mm = 2.0;                 // at least 0.1
};

// The tests of a report, in the order their `clashtest` elements close, or
// "В XML-файле не найдены проверки Navisworks (<clashtest>)." when none
// closed (the only error).
std::expected<std::vector<ImportedClashTest>, std::string> import_navisworks_clash_xml(
    std::span<const std::uint8_t> bytes);

// Decodes &lt; &gt; &amp; &quot; &apos; and numeric references in one pass;
// other names stay as written, a bad numeric reference vanishes.
std::string xml_unescape(std::string_view text);

}  // namespace dorvek
