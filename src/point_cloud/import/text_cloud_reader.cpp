/*
 * Reads a plain text cloud one line at a time and keeps a bounded sample of its points.
 * parse_text_point trims and splits a line, and hands coordinates to read_float and colour columns
 * to read_channel. A line that yields no point is skipped, so headers and remarks do not stop the
 * load; a reader error does. Accepted points go to a reservoir built with the caller's budget.
 */
#include <charconv>
#include <cstring>

#include "src/i18n/unicode_text.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/cloud_sampling.hpp"

namespace dorvek {

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ',' || c == ';';
}

// Decimal text with optional sign, or inf / infinity / nan in any case.
std::optional<float> read_float(std::string_view s) {
  // std::from_chars takes no leading plus, so one is dropped here. "+-5" keeps its plus and is
  // refused.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole piece must be a number: "1.5m" stops at the m and is refused.
  if (end != s.data() + s.size()) return std::nullopt;
  // Out of range still reads, as an infinity or zero, and is dropped later.
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves v untouched when out of range, so text such as 1e39 is read again as a
    // double before narrowing.
    double d = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return cloud_f32(d);
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

// Takes one to three digits after an optional plus: "007" gives 7, while "256" and "0255" are
// refused. Three digits reach 999 at most, so v cannot overflow.
std::optional<std::uint8_t> read_channel(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 3) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

std::optional<CloudPoint> parse_text_point(std::string_view line) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  while (!line.empty() && kSpace.find(line.front()) != std::string_view::npos)
    line.remove_prefix(1);
  while (!line.empty() && kSpace.find(line.back()) != std::string_view::npos) line.remove_suffix(1);
  if (line.empty() || line.front() == '#' || line.starts_with("//")) return std::nullopt;
  std::string_view pieces[8];
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && is_separator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_separator(line[i])) ++i;
    if (i > start) {
      if (count < 8) pieces[count] = line.substr(start, i - start);
      // Pieces past the eighth are counted but not stored; the colour columns end at index 6.
      ++count;
    }
  }
  // A line holding a single number, such as a point count, ends here.
  if (count < 3) return std::nullopt;
  CloudPoint p;
  const auto x = read_float(pieces[0]);
  const auto y = read_float(pieces[1]);
  const auto z = read_float(pieces[2]);
  if (!x || !y || !z) return std::nullopt;
  p.x = *x;
  p.y = *y;
  p.z = *z;
  p.r = 140;
  p.g = 150;
  p.b = 165;
  // Six columns are x y z r g b. With seven or more the fourth is passed over and colour starts at
  // index 4; 0 means no colour columns.
  const std::size_t first = count == 6 ? 3 : (count >= 7 ? 4 : 0);
  if (first) {
    const auto r = read_channel(pieces[first]);
    const auto g = read_channel(pieces[first + 1]);
    const auto b = read_channel(pieces[first + 2]);
    // Colour is taken whole or not at all: one bad channel leaves the default grey, and the point
    // is still kept.
    if (r && g && b) {
      p.r = *r;
      p.g = *g;
      p.b = *b;
    }
  }
  p.a = 255;
  return p;
}

std::expected<PointCloud, std::string> read_xyz_cloud(CloudInput& input, std::string name,
                                                      std::uint64_t budget) {
  CloudLineReader reader(input);
  CloudReservoir reservoir(budget);
  std::string line;
  for (;;) {
    auto more = reader.next(line);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    if (!is_valid_utf8(line)) continue;
    if (auto p = parse_text_point(line)) reservoir.offer(*p);
  }
  // Read before the call below, because C++ does not fix the order in which arguments are
  // evaluated and take() could run first.
  const std::uint64_t seen = reservoir.seen();
  return finish_loaded_cloud(std::move(name), "XYZ/PTS", seen, reservoir.take());
}

}  // namespace dorvek
