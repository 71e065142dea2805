#include "quelmar/schema/basic_file_info.hpp"

#include <array>

#include "quelmar/schema/text_decoding.hpp"

namespace quelmar {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// In UTF-8 every byte but a continuation byte starts a character.
bool starts_character(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::optional<std::uint32_t> four_digits_at(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  return value;
}

bool is_named_release(std::uint32_t year) {
  return year >= kOldestNamedRevitRelease && year <= kNewestRevitRelease;
}

// The release as the stream names it. Searching the whole text for the first
// in-range year reads 2022 out of the build stamp of 2013 files (their
// version line says "Autodesk Revit Architecture 2013 (Build: 20120221...")
// and finds nothing in 2012 files, so the version text comes first.
std::optional<std::uint32_t> release_from_version_text(std::string_view text) {
  for (std::size_t at = text.find("Format: "); at != std::string_view::npos;
       at = text.find("Format: ", at + 1)) {
    const auto year = four_digits_at(text, at + 8);
    if (year && is_named_release(*year) && !(at + 12 < text.size() && is_digit(text[at + 12])))
      return year;
  }
  for (std::size_t at = text.find("Autodesk Revit"); at != std::string_view::npos;
       at = text.find("Autodesk Revit", at + 1)) {
    // The year follows the product name on the same line, before any "(".
    const std::size_t end = std::min(text.size(), at + 80);
    for (std::size_t i = at + 14; i < end; ++i) {
      const char c = text[i];
      if (c == '(' || c == '\n' || c == '\r') break;
      if (!is_digit(c)) continue;
      std::size_t run = i;
      while (run < text.size() && is_digit(text[run])) ++run;
      if (run - i == 4) {
        const auto year = four_digits_at(text, i);
        if (year && is_named_release(*year)) return year;
      }
      i = run;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> first_searched_year(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_digit(text[i])) continue;
    const auto year = four_digits_at(text, i);
    if (year && *year >= kOldestSearchedRevitRelease && *year <= kNewestRevitRelease) return year;
  }
  return std::nullopt;
}

std::optional<std::string> build_after_label(std::string_view text) {
  if (const auto at = text.find("Build: "); at != std::string_view::npos) {
    const std::size_t start = at + 7;
    if (const auto close = text.find(')', start); close != std::string_view::npos) {
      const std::string_view build = text.substr(start, close + 1 - start);
      // "Build: 20220112_1230(x64)" closes its own "(x64"; a build without
      // "(" ("Development Build") is followed by the ")" of the enclosing
      // "(Format: 2022, Build: ...)", which is not part of it.
      if (build.find('(') == std::string_view::npos)
        return std::string(build.substr(0, build.size() - 1));
      return std::string(build);
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_build(std::string_view text, std::string_view shifted) {
  if (auto build = build_after_label(text)) return build;
  if (auto build = build_after_label(shifted)) return build;
  if (text.size() >= 18) {
    for (std::size_t s = 0; s + 18 <= text.size(); ++s) {
      bool stamp = text[s + 8] == '_' && text.substr(s + 13, 5) == "(x64)";
      for (std::size_t i = 0; stamp && i < 13; ++i) {
        if (i != 8 && !is_digit(text[s + i])) stamp = false;
      }
      if (stamp) return std::string(text.substr(s, 18));
    }
  }
  if (text.find("Development Build") != std::string_view::npos ||
      shifted.find("Development Build") != std::string_view::npos)
    return "Development Build";
  return std::nullopt;
}

std::optional<std::string> find_path(std::string_view text) {
  const std::size_t drive = text.find_first_of("CD");
  if (drive != std::string_view::npos) {
    const std::string_view from_drive = text.substr(drive);
    if (from_drive.starts_with("C:\\") || from_drive.starts_with("D:\\"))
      return take_revit_path(from_drive);
  }
  // Any other drive is found by its ":\". This also holds when the text has
  // no "C" or "D" at all: a path such as c:\Users\x\a.rfa or Z:\m\a.rvt is
  // often the only readable text, and requiring an unrelated capital first
  // lost it.
  const std::size_t colon = text.find(":\\");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::size_t start = colon == 0 ? 0 : colon - 1;
  if (!starts_character(text, start)) return std::nullopt;
  return take_revit_path(text.substr(start));
}

// Every real file has binary fields before its GUID that decode to non-ASCII
// characters, so windows that do not start on a character boundary are
// skipped rather than ending the search, and a GUID that ends the text counts.
std::optional<std::string> find_guid(std::string_view text) {
  if (text.size() < 36) return std::nullopt;
  for (std::size_t s = 0; s + 36 <= text.size(); ++s) {
    if (!starts_character(text, s) || !starts_character(text, s + 36)) continue;
    bool match = true;
    for (std::size_t i = 0; match && i < 36; ++i) {
      const char c = text[s + i];
      match = (i == 8 || i == 13 || i == 18 || i == 23) ? c == '-' : is_hex(c);
    }
    if (match) return std::string(text.substr(s, 36));
  }
  return std::nullopt;
}

// The code Revit writes after "Locale when saved: " (any code, "ENG" and
// "HUN" among them): letters up to the first other character.
std::optional<std::string> locale_when_saved(std::string_view text) {
  constexpr std::string_view kKey = "Locale when saved: ";
  const std::size_t at = text.find(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t begin = at + kKey.size();
  std::size_t end = begin;
  while (end < text.size() && end - begin < 8 &&
         ((text[end] >= 'A' && text[end] <= 'Z') || (text[end] >= 'a' && text[end] <= 'z')))
    ++end;
  if (end == begin) return std::nullopt;
  return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> find_language(std::string_view text, std::string_view shifted) {
  static constexpr std::array<std::string_view, 13> kCodes = {
      "ENU", "FRA", "DEU", "ESP", "ITA", "RUS", "JPN", "CHS", "CHT", "KOR", "PLK", "PTB", "CSY"};
  for (const std::string_view searched : {text, shifted})
    if (auto code = locale_when_saved(searched)) return code;
  for (const std::string_view searched : {text, shifted}) {
    for (const auto code : kCodes) {
      if (searched.find(code) != std::string_view::npos) return std::string(code);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> take_revit_path(std::string_view text) {
  for (const std::string_view extension : {".rvt", ".rfa", ".rte", ".rft"}) {
    if (const auto at = text.find(extension); at != std::string_view::npos)
      return std::string(text.substr(0, at + extension.size()));
  }
  return std::nullopt;
}

RvtResult<BasicFileInfo> parse_basic_file_info(std::span<const std::uint8_t> bytes) {
  BasicFileInfo info;
  info.text = decode_text_with_bom(bytes, TextEncoding::Utf16Le).text;
  const std::string_view text = info.text;
  // The stream is a sequence of binary fields and length-prefixed UTF-16
  // strings; a field of odd length shifts every string after it by one byte,
  // and in real files the version line ("Format: 2024", "Build: ...") and
  // the language code sit behind such a field. Read once more from byte 1 so
  // those are found; the other values keep to the text as decoded.
  const bool marked =
      bytes.size() >= 2 &&
      ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF) ||
       (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF));
  const std::string shifted = !marked && !bytes.empty()
                                  ? decode_text(bytes.subspan(1), TextEncoding::Utf16Le).text
                                  : std::string();

  auto version = release_from_version_text(text);
  if (!version) version = release_from_version_text(shifted);
  if (!version) version = first_searched_year(text);
  if (!version) return fail(RvtError::malformed_basic_file_info("no 4-digit Revit version found"));
  info.version = *version;
  info.build = find_build(text, shifted);
  info.path = find_path(text);
  info.guid = find_guid(text);
  info.language = find_language(text, shifted);
  return info;
}

}  // namespace quelmar
