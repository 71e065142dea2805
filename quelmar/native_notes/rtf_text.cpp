#include "quelmar/native_notes/rtf_text.hpp"

#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "quelmar/native_notes/code_pages.hpp"
#include "quelmar/native_notes/utf16_text.hpp"

namespace quelmar {

namespace {

struct GroupState {
  RtfCodePage code_page;
  int uc;
  bool ignore, hidden;
};

bool is_letter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

class RtfReader {
 public:
  explicit RtfReader(std::span<const std::uint8_t> rtf) : rtf_(rtf) {}

  std::optional<std::string> read() {
    constexpr std::string_view kHeader = "{\\rtf1";
    // The header is compared but not consumed, so the loop still meets the first '{' and pushes
    // the entry whose removal marks the end of the document.
    if (rtf_.size() < kHeader.size() ||
        std::memcmp(rtf_.data(), kHeader.data(), kHeader.size()) != 0)
      return std::nullopt;
    while (true) {
      if (at_ >= rtf_.size()) return std::nullopt;  // the document never closed
      const std::uint8_t c = rtf_[at_++];
      if (c == '{') {
        stack_.push_back(state_);
        // A fallback still to be skipped does not reach across a brace, in either direction.
        skip_ = 0;
      } else if (c == '}') {
        if (stack_.empty()) return std::nullopt;
        state_ = stack_.back();
        stack_.pop_back();
        skip_ = 0;
        if (stack_.empty()) return finish();
      } else if (c < 0x20) {
        // Raw line ends and other control bytes are no text, and they do not use up a pending
        // fallback skip.
        continue;
      } else if (c == '\\') {
        if (!escape()) return std::nullopt;
      } else {
        character(c);
      }
    }
  }

 private:
  std::optional<std::string> finish() {
    for (; at_ < rtf_.size(); ++at_) {
      const std::uint8_t c = rtf_[at_];
      if (c != 0 && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ')
        return std::nullopt;
    }
    // Takes off one break at most: "a\par\par}" gives "a" and one line feed. A final \line stays,
    // since it leaves the flag unset.
    if (paragraph_break_ && !units_.empty()) units_.pop_back();
    auto text = utf16_to_utf8(units_);
    if (!text || text->empty()) return std::nullopt;
    return text;
  }

  bool escape() {
    if (at_ >= rtf_.size()) return false;
    const std::uint8_t c = rtf_[at_];
    if (c == '\'') {
      // The quote and both hex digits must lie inside the data, hence the test on at_ + 2.
      if (at_ + 2 >= rtf_.size()) return false;
      const int hi = hex(rtf_[at_ + 1]), lo = hex(rtf_[at_ + 2]);
      if (hi < 0 || lo < 0) return false;
      at_ += 3;
      character(static_cast<std::uint32_t>(hi * 16 + lo));
      return true;
    }
    if (is_letter(c)) return control_word();
    ++at_;
    switch (c) {
      case '*': state_.ignore = true; break;
      // Values below 256 go through the code page table, but 0xAD and 0xA0 mean the same
      // characters in both pages, so these come out unchanged.
      case '-': character(0x00AD); break;
      case '_': character(0x2011); break;
      case '~': character(0x00A0); break;
      case '\\':
      case '{':
      case '}': character(c); break;
      default: break;  // both bytes skipped
    }
    return true;
  }

  static int hex(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool control_word() {
    const std::size_t start = at_;
    while (at_ < rtf_.size() && is_letter(rtf_[at_])) ++at_;
    const std::string_view word(reinterpret_cast<const char*>(rtf_.data() + start), at_ - start);
    std::optional<std::int32_t> param;
    // A minus belongs to the word only when a digit follows; otherwise it is left to be read as
    // text.
    const bool negative = at_ + 1 < rtf_.size() && rtf_[at_] == '-' && is_digit(rtf_[at_ + 1]);
    if (negative || (at_ < rtf_.size() && is_digit(rtf_[at_]))) {
      if (negative) ++at_;
      std::int64_t value = 0;
      while (at_ < rtf_.size() && is_digit(rtf_[at_])) {
        value = value * 10 + (rtf_[at_++] - '0');
        // Checked at each digit, so the 64-bit value cannot overflow. The extra 1 lets the
        // magnitude of -2147483648 through; the range test after the sign refuses it as a positive
        // number.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
      }
      if (negative) value = -value;
      if (value > std::numeric_limits<std::int32_t>::max() ||
          value < std::numeric_limits<std::int32_t>::min())
        return false;
      param = static_cast<std::int32_t>(value);
    }
    // One space ends the word and is not text; a second one would be.
    if (at_ < rtf_.size() && rtf_[at_] == ' ') ++at_;

    // Must come before the test for ignored groups: binary data may hold braces, and reading those
    // as group marks would upset the nesting even where the text is dropped.
    if (word == "bin") {
      if (!param || *param < 0 || rtf_.size() - at_ < static_cast<std::uint64_t>(*param))
        return false;
      at_ += static_cast<std::uint64_t>(*param);
      return true;
    }
    // Settings met in an ignored group can be passed over, since its closing brace would undo them
    // anyway.
    if (state_.ignore) return true;
    if (word == "par" || word == "line") {
      if (!state_.hidden) {
        units_.push_back(u'\n');
        paragraph_break_ = word == "par";
      }
    } else if (word == "tab") {
      if (!state_.hidden) {
        units_.push_back(u'\t');
        paragraph_break_ = false;
      }
    } else if (word == "pict" || word == "info" || word == "revtbl" || word == "object" ||
               word == "fonttbl" || word == "filetbl" || word == "fldinst" || word == "colortbl" ||
               word == "listtable" || word == "stylesheet" || word == "listoverridetable") {
      state_.ignore = true;
    } else if (word == "ansicpg") {
      // A missing number compares unequal to both values and is refused too.
      if (param == 1251) {
        state_.code_page = RtfCodePage::Windows1251;
      } else if (param == 1252) {
        state_.code_page = RtfCodePage::Windows1252;
      } else {
        return false;
      }
    } else if (word == "uc") {
      if (!param || *param < 0 || *param > 255) return false;
      state_.uc = *param;
    } else if (word == "u") {
      if (state_.hidden) {
        skip_ = state_.uc;
      } else {
        if (!param || *param < -32768 || *param > 32767) return false;
        units_.push_back(static_cast<char16_t>(static_cast<std::uint16_t>(*param)));
        paragraph_break_ = false;
        skip_ = state_.uc;
      }
    } else if (word == "v") {
      state_.hidden = !param || *param != 0;
    }
    return true;
  }

  void character(std::uint32_t value) {
    if (state_.ignore) return;
    // Skipping comes before the hidden test, so a fallback character is counted off even inside
    // hidden text.
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (state_.hidden) return;
    units_.push_back(value < 256
                         ? code_page_unit(state_.code_page, static_cast<std::uint8_t>(value))
                         : static_cast<char16_t>(value));
    paragraph_break_ = false;
  }

  std::span<const std::uint8_t> rtf_;
  std::size_t at_ = 0;
  GroupState state_{RtfCodePage::Windows1252, 1, false, false};
  std::vector<GroupState> stack_;
  int skip_ = 0;
  std::vector<char16_t> units_;
  // True while the last unit is the line feed of a \par; any later unit clears it.
  bool paragraph_break_ = false;
};

}  // namespace

std::optional<std::string> rtf_to_plain_text(std::span<const std::uint8_t> rtf) {
  return RtfReader(rtf).read();
}

}  // namespace quelmar
