/*
 * Converts the data of a circular wall to and from a prefixed JSON text, and moves it by a rigid
 * transformation. Reading strips the prefix, parses the rest in one forward pass and then checks
 * the geometry, so a caller gets either a usable arc or nothing. Writing uses the same keys in the
 * reader's order. The transformation edits the data in place, checks it again and returns the new
 * text.
 */
#include "quelmar/arc_wall_record/arc_wall_data.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "quelmar/base/units.hpp"

namespace quelmar {
namespace {

// The payload is read by a reader of just its grammar: the library holds no
// JSON codec of its own (the editor's lives above it), and a payload that is
// anything but this one object (or array) of numbers means no arc wall, so
// nothing else needs to be understood. Strict JSON within that: no trailing
// commas, no leading zeros, no NaN, escapes decoded before keys compare.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view text) : text_(text) {}

  std::optional<ArcWallData> read() {
    skip_space();
    ArcWallData data;
    bool ok = false;
    if (peek() == '{')
      ok = read_object(data);
    else if (peek() == '[')
      ok = read_array(data);
    if (!ok) return std::nullopt;
    skip_space();
    // Anything but white space after the closing bracket refuses the whole payload.
    if (at_ != text_.size()) return std::nullopt;
    return data;
  }

 private:
  // The order is part of the format: an index here selects the case in `read_field` and is also
  // the position of the value in the array form. A reordering must be made in both places and
  // would change the meaning of stored arrays.
  static constexpr std::array<std::string_view, 5> kKeys = {"ifc_key", "points_mm", "base_mm",
                                                            "height_mm", "width_mm"};

  // Gives a zero character at the end of the text. No caller looks for one, so the end simply
  // fails to match.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  // Skips white space first, then takes the character only if it matches; on a mismatch the cursor
  // stays in front of it, so another token can be tried.
  bool eat(char c) {
    skip_space();
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }

  // The extent of a JSON number at the cursor; empty when there is none.
  // `integral` tells whether it has neither fraction nor exponent.
  std::string_view number_text(bool& integral) {
    // Follows the JSON grammar by hand, since `from_chars` alone would let some other forms
    // through. "0.5" and "-12e3" pass; "01", "1." and ".5" do not. After a refusal the cursor may
    // stand inside the number, so callers must give up and not retry.
    skip_space();
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    if (peek() == '-') ++at_;
    const std::size_t int_start = at_;
    const std::size_t int_digits = digits();
    if (int_digits == 0 || (int_digits > 1 && text_[int_start] == '0')) return {};
    integral = true;
    if (peek() == '.') {
      ++at_;
      if (digits() == 0) return {};
      integral = false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (digits() == 0) return {};
      integral = false;
    }
    return text_.substr(start, at_ - start);
  }

  bool read_double(double& out) {
    bool integral = false;
    const std::string_view t = number_text(integral);
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    // A number outside the range of a double, such as 1e999, sets an error code and is refused.
    return r.ec == std::errc{} && r.ptr == t.data() + t.size();
  }

  bool read_integer(std::int64_t& out) {
    bool integral = false;
    const std::string_view t = number_text(integral);
    // "3.0" and "3e0" are refused here although their value is whole. An integer too large for 64
    // bits fails in the conversion below.
    if (t.empty() || !integral) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc{} && r.ptr == t.data() + t.size();
  }

  bool read_points(ArcWallData& data) {
    if (!eat('[')) return false;
    // Takes exactly three pairs: a fourth would put a comma where the closing bracket is required.
    for (std::size_t i = 0; i < 3; ++i) {
      if (i > 0 && !eat(',')) return false;
      if (!eat('[') || !read_double(data.points_mm[i][0]) || !eat(',') ||
          !read_double(data.points_mm[i][1]) || !eat(']'))
        return false;
    }
    return eat(']');
  }

  bool read_field(std::size_t key, ArcWallData& data) {
    switch (key) {
      case 0: return read_integer(data.ifc_key);
      case 1: return read_points(data);
      case 2: return read_double(data.base_mm);
      case 3: return read_double(data.height_mm);
      // Stands for index 4; both callers pass only indexes below the number of keys.
      default: return read_double(data.width_mm);
    }
  }

  // A JSON string; false for a malformed one or one that cannot be a key of
  // ours (a character outside ASCII).
  bool read_key(std::string& out) {
    // White space is skipped before the opening quote only. Inside the quotes it belongs to the
    // key.
    if (!eat('"')) return false;
    for (;;) {
      if (at_ >= text_.size()) return false;
      const char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
        return false;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          // Subtracting from the size cannot wrap, as the cursor never passes the end.
          if (text_.size() - at_ < 4) return false;
          unsigned code = 0;
          const auto r = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
          // All four characters must be hex digits, hence the check of the end pointer. The code
          // 0069 becomes "i", so a key escaped that way still matches "ifc_key"; codes from 0x80
          // up cannot occur in a key.
          if (r.ec != std::errc{} || r.ptr != text_.data() + at_ + 4 || code >= 0x80) return false;
          at_ += 4;
          out.push_back(static_cast<char>(code));
          break;
        }
        default: return false;
      }
    }
  }

  bool read_object(ArcWallData& data) {
    if (!eat('{')) return false;
    // Marks the keys already met, so that a repeated key is refused and a missing one is noticed
    // after the loop.
    std::array<bool, 5> seen{};
    for (std::size_t n = 0;; ++n) {
      // The first missing comma ends the loop, and the closing brace is checked last. A trailing
      // comma fails instead, because a key must follow it.
      if (n > 0 && !eat(',')) break;
      std::string key;
      if (!read_key(key) || !eat(':')) return false;
      std::size_t k = 0;
      while (k < kKeys.size() && kKeys[k] != key) ++k;
      if (k == kKeys.size() || seen[k]) return false;
      seen[k] = true;
      if (!read_field(k, data)) return false;
    }
    for (const bool s : seen)
      if (!s) return false;
    return eat('}');
  }

  // The compact form: the same five values by position, without names, and none may be left out.
  bool read_array(ArcWallData& data) {
    if (!eat('[')) return false;
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      if (k > 0 && !eat(',')) return false;
      if (!read_field(k, data)) return false;
    }
    return eat(']');
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

void put_number(std::string& out, double v) {
  // JSON has no NaN or infinity. The null written instead is not a number to the reader above, so
  // such a text is refused when read back.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buffer[32];
  // Writes the shortest text that reads back as the same double; 32 characters are enough for any
  // of them. 3000 comes out as "3000" and gets ".0" below, while a text with an exponent is left
  // alone.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  const std::string_view text(buffer, static_cast<std::size_t>(r.ptr - buffer));
  out += text;
  // A double is written with a fraction, so that it reads as one anywhere.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

}  // namespace

bool arc_wall_data_is_valid(const ArcWallData& d) {
  for (const auto& p : d.points_mm)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  const auto& [p0, p1, p2] = d.points_mm;
  // Twice the signed area of the triangle of the three points. It is 0 when they lie on one line
  // or two coincide, and then no circle is defined; (0,0), (1000,0), (500,100) give 100000. Either
  // sign is valid, so the arc may run both ways.
  const double cross = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0]);
  return std::isfinite(cross) && cross != 0 && std::isfinite(d.base_mm) &&
         std::isfinite(d.height_mm) && d.height_mm > 0 && std::isfinite(d.width_mm) &&
         d.width_mm > 0;
}

// Does no validity check of its own; callers that need a readable text must pass valid data.
std::string write_arc_wall_data(const ArcWallData& d) {
  std::string out(kArcWallPayloadPrefix);
  out += "{\"ifc_key\":";
  out += std::to_string(d.ifc_key);
  out += ",\"points_mm\":[";
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) out += ',';
    out += '[';
    put_number(out, d.points_mm[i][0]);
    out += ',';
    put_number(out, d.points_mm[i][1]);
    out += ']';
  }
  out += "],\"base_mm\":";
  put_number(out, d.base_mm);
  out += ",\"height_mm\":";
  put_number(out, d.height_mm);
  out += ",\"width_mm\":";
  put_number(out, d.width_mm);
  out += '}';
  return out;
}

std::optional<ArcWallData> read_arc_wall_data(std::string_view text) {
  if (!text.starts_with(kArcWallPayloadPrefix)) return std::nullopt;
  auto data = PayloadReader(text.substr(kArcWallPayloadPrefix.size())).read();
  if (!data || !arc_wall_data_is_valid(*data)) return std::nullopt;
  return data;
}

std::expected<std::string, std::string> transform_arc_wall_data(
    ArcWallData& data, const std::array<double, 9>& m, const std::array<double, 3>& pivot,
    const std::array<double, 3>& translation) {
  // Accepts only a turn about the vertical axis. Equal diagonal entries and opposite off-diagonal
  // ones rule out a mirror image, and the unit length rules out a scale. The check comes before
  // any change, so a refused matrix leaves the data as it was.
  const bool vertical_turn = m[2] == 0 && m[5] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 1 &&
                             m[4] == m[0] && m[1] == -m[3] &&
                             std::fabs(std::hypot(m[0], m[3]) - 1) <= 1e-12;
  if (!vertical_turn) return std::unexpected("unsupported transformation of a circular wall");
  // Pivot and translation arrive in feet, while the wall data is in millimetres.
  const double px = pivot[0] * kMillimetresPerFoot, py = pivot[1] * kMillimetresPerFoot;
  const double tx = translation[0] * kMillimetresPerFoot, ty = translation[1] * kMillimetresPerFoot,
               tz = translation[2] * kMillimetresPerFoot;
  for (auto& p : data.points_mm) {
    const double dx = p[0] - px, dy = p[1] - py;
    // Turns about the pivot, then shifts. With a quarter turn (m[1] = -1, m[3] = 1), a pivot at 0
    // and no translation, (1000, 0) becomes (0, 1000).
    p = {m[0] * dx + m[1] * dy + px + tx, m[3] * dx + m[4] * dy + py + ty};
  }
  // Only the translation changes the height of the base; a vertical turn does not, so the pivot's
  // z is not used.
  data.base_mm += tz;
  if (!arc_wall_data_is_valid(data)) return std::unexpected("invalid transformed circular wall");
  return write_arc_wall_data(data);
}

}  // namespace quelmar
