#include "quelmar/ifc/project_units.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

constexpr std::string_view kUnitIdPrefix = "autodesk.unit.unit:";

enum class Quantity : std::uint8_t { Length, Area, Volume, PlaneAngle, Mass, Time };

struct UnitRow {
  std::initializer_list<std::string_view> names;
  Quantity quantity;
  // A prefixed or plain SI unit when `factor` is empty, else a unit converted to `base`.
  std::string_view prefix;
  std::string_view unit;
  std::string_view base;
  std::string_view factor;  // shortest exact decimal text of the factor
};

// Indexed by UnitKind.
const std::array<UnitRow, 34>& unit_rows() {
  static const std::array<UnitRow, 34> rows = {{
      {{"mm", "millimeters"}, Quantity::Length, "MILLI", "METRE", {}, {}},
      {{"cm", "centimeters"}, Quantity::Length, "CENTI", "METRE", {}, {}},
      {{"dm", "decimeters"}, Quantity::Length, "DECI", "METRE", {}, {}},
      {{"m", "meters"}, Quantity::Length, {}, "METRE", {}, {}},
      {{"km", "kilometers"}, Quantity::Length, "KILO", "METRE", {}, {}},
      {{"in", "inches", "fractionalinches"}, Quantity::Length, {}, "INCH", "METRE", "0.0254"},
      {{"ft", "feet", "feetfractionalinches", "feetandfractionalinches"},
       Quantity::Length,
       {},
       "FOOT",
       "METRE",
       "0.3048"},
      {{"yd", "yards"}, Quantity::Length, {}, "YARD", "METRE", "0.9144"},
      {{"mi", "miles"}, Quantity::Length, {}, "MILE", "METRE", "1609.344"},
      {{"squaremillimeters"}, Quantity::Area, "MILLI", "SQUARE_METRE", {}, {}},
      {{"squarecentimeters"}, Quantity::Area, "CENTI", "SQUARE_METRE", {}, {}},
      {{"squaremeters"}, Quantity::Area, {}, "SQUARE_METRE", {}, {}},
      {{"squarefeet"}, Quantity::Area, {}, "SQUARE_FOOT", "SQUARE_METRE", "0.09290304"},
      {{"squareinches"}, Quantity::Area, {}, "SQUARE_INCH", "SQUARE_METRE", "0.00064516"},
      {{"squareyards"}, Quantity::Area, {}, "SQUARE_YARD", "SQUARE_METRE", "0.83612736"},
      {{"acres"}, Quantity::Area, {}, "ACRE", "SQUARE_METRE", "4046.8564224"},
      {{"hectares"}, Quantity::Area, {}, "HECTARE", "SQUARE_METRE", "10000"},
      {{"cubicmillimeters"}, Quantity::Volume, "MILLI", "CUBIC_METRE", {}, {}},
      {{"cubiccentimeters"}, Quantity::Volume, "CENTI", "CUBIC_METRE", {}, {}},
      {{"cubicmeters"}, Quantity::Volume, {}, "CUBIC_METRE", {}, {}},
      {{"cubicfeet"}, Quantity::Volume, {}, "CUBIC_FOOT", "CUBIC_METRE", "0.028316846592"},
      {{"cubicinches"}, Quantity::Volume, {}, "CUBIC_INCH", "CUBIC_METRE", "0.000016387064"},
      {{"cubicyards"}, Quantity::Volume, {}, "CUBIC_YARD", "CUBIC_METRE", "0.764554857984"},
      {{"liters", "litres"}, Quantity::Volume, {}, "LITRE", "CUBIC_METRE", "0.001"},
      {{"gallons", "usgallons"},
       Quantity::Volume,
       {},
       "US_GALLON",
       "CUBIC_METRE",
       "0.003785411784"},
      {{"rad", "radians"}, Quantity::PlaneAngle, {}, "RADIAN", {}, {}},
      {{"deg", "degrees"}, Quantity::PlaneAngle, {}, "DEGREE", "RADIAN", "0.017453292519943295"},
      {{"grads", "gradians"}, Quantity::PlaneAngle, {}, "GRAD", "RADIAN", "0.015707963267948967"},
      // IFC's kilogram is the gram with the prefix KILO; the pound converts to the gram.
      {{"kg", "kilograms"}, Quantity::Mass, "KILO", "GRAM", {}, {}},
      {{"g", "grams"}, Quantity::Mass, {}, "GRAM", {}, {}},
      {{"lb", "lbs", "pounds", "poundsmass"}, Quantity::Mass, {}, "POUND", "GRAM", "453.59237"},
      {{"s", "seconds"}, Quantity::Time, {}, "SECOND", {}, {}},
      {{"min", "minutes"}, Quantity::Time, {}, "MINUTE", "SECOND", "60"},
      {{"h", "hr", "hours"}, Quantity::Time, {}, "HOUR", "SECOND", "3600"},
  }};
  return rows;
}

std::string_view quantity_name(Quantity q) {
  switch (q) {
    case Quantity::Length: return "LENGTHUNIT";
    case Quantity::Area: return "AREAUNIT";
    case Quantity::Volume: return "VOLUMEUNIT";
    case Quantity::PlaneAngle: return "PLANEANGLEUNIT";
    case Quantity::Mass: return "MASSUNIT";
    case Quantity::Time: return "TIMEUNIT";
  }
  return {};
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_identifier_char(std::uint16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == ':' || c == '-' || c == '_';
}

// Identifiers are short; a longer run is not one of them.
constexpr std::size_t kMaxUnitIdChars = 128;

}  // namespace

void collect_unit_id(std::string_view found, UnitCounts& counts) {
  const std::string_view id = trimmed(found);
  if (id.size() < kUnitPrefix.size() || !id.starts_with(kUnitPrefix)) return;
  const auto at = counts.find(id);
  if (at != counts.end())
    ++at->second;
  else
    counts.emplace(std::string(id), 1);
}

std::variant<UnitKind, std::string> parse_unit_id(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string_view name = lower;
  if (name.size() > 18 && name.starts_with(kUnitIdPrefix)) name.remove_prefix(kUnitIdPrefix.size());
  if (const auto dash = name.find('-'); dash != std::string_view::npos) name = name.substr(0, dash);
  const auto& rows = unit_rows();
  for (std::size_t k = 0; k < rows.size(); ++k)
    for (const std::string_view accepted : rows[k].names)
      if (accepted == name) return static_cast<UnitKind>(k);
  return std::string(text);
}

std::string ifc_unit_reading(UnitKind kind) {
  const UnitRow& row = unit_rows()[static_cast<std::size_t>(kind)];
  const std::string_view quantity = quantity_name(row.quantity);
  if (!row.factor.empty())
    return fmt::format("{}:{}:factor_to_{}={}", quantity, row.unit, row.base, row.factor);
  if (!row.prefix.empty()) return fmt::format("{}:{}:{}", quantity, row.prefix, row.unit);
  return fmt::format("{}:{}", quantity, row.unit);
}

std::vector<UnitAssignment> assign_project_units(const UnitCounts& counts) {
  struct Kept {
    const std::string* id = nullptr;
    std::uint64_t count = 0;
    UnitKind kind{};
  };
  std::array<std::optional<Kept>, 6> kept;
  for (const auto& [id, count] : counts) {
    const auto parsed = parse_unit_id(id);
    const auto* kind = std::get_if<UnitKind>(&parsed);
    if (!kind) continue;
    auto& slot =
        kept[static_cast<std::size_t>(unit_rows()[static_cast<std::size_t>(*kind)].quantity)];
    // Identifiers come in ascending order, so on equal counts the kept one sorts first.
    if (!slot || count > slot->count) slot = Kept{&id, count, *kind};
  }
  std::vector<UnitAssignment> out;
  for (const auto& slot : kept)
    if (slot) out.push_back({*slot->id, ifc_unit_reading(slot->kind)});
  return out;
}

namespace {

// Searched in pieces of this many start positions on the pool; the
// identifiers are then read in order on the calling thread, as one search
// over the whole would read them.
constexpr std::size_t kUnitSearchPiece = std::size_t{1} << 18;

// Where the needle starts in [from, to) (it may end past `to`), in order.
void find_unit_needles(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to,
                       std::vector<std::size_t>& found) {
  const std::uint8_t* data = bytes.data();
  const std::size_t len = bytes.size();
  if (len < kUtf16UnitPrefix.size()) return;
  to = std::min(to, len - kUtf16UnitPrefix.size() + 1);
  // Starts in [at, to) have their anchor in [at + anchor, to + anchor).
  for (std::size_t at = from; at < to;) {
    const void* hit = std::memchr(data + at + kUtf16UnitPrefixAnchor,
                                  kUtf16UnitPrefix[kUtf16UnitPrefixAnchor], to - at);
    if (!hit) break;
    const auto p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) -
                   kUtf16UnitPrefixAnchor;
    if (std::memcmp(data + p, kUtf16UnitPrefix.data(), kUtf16UnitPrefix.size()) == 0)
      found.push_back(p);
    at = p + 1;
  }
}

// The identifiers at `needles` counted (see scan_utf16_unit_ids); inlined in
// both of its callers, the whole search's and the one of needles found
// elsewhere: a call of its own cost a large project's many reads more.
[[gnu::always_inline]] inline void count_ids_at(std::span<const std::uint8_t> bytes,
                                                std::span<const std::size_t> needles,
                                                UnitCounts& counts) {
  const std::uint8_t* data = bytes.data();
  const std::size_t len = bytes.size();
  std::size_t next = 0;  // a needle inside the identifier read last is part of it
  // A project names its few units tens of thousands of times, mostly the
  // same one again: each identifier is read into one buffer on the stack,
  // and the count of the one read last is raised without a search of the
  // map (nor a string made); a new one is looked up, and made only when
  // the map lacks it.
  std::array<char, kMaxUnitIdChars> id{};
  std::memcpy(id.data(), kUnitPrefix.data(), kUnitPrefix.size());
  UnitCounts::value_type* last = nullptr;
  // The stored bytes after the prefix of the identifier read last: one that
  // repeats them and ends where they end is the same identifier, counted
  // without being read a character at a time (most of them are).
  std::array<std::uint8_t, 2 * kMaxUnitIdChars> last_stored{};
  std::size_t last_stored_bytes = 0;
  for (const std::size_t p : needles) {
    if (p < next) continue;
    const std::size_t from = p + kUtf16UnitPrefix.size();
    if (last && len - from >= last_stored_bytes &&
        std::memcmp(data + from, last_stored.data(), last_stored_bytes) == 0) {
      // It ends there as the one read last did: at the most characters, at
      // the bytes' end, or before a character that is not of an identifier.
      const std::size_t q = from + last_stored_bytes;
      if (last->first.size() == kMaxUnitIdChars || q + 2 > len ||
          !is_identifier_char(load_u16le(data + q))) {
        next = q;
        ++last->second;
        continue;
      }
    }
    std::size_t n = kUnitPrefix.size();
    std::size_t q = from;
    while (q + 2 <= len && n < kMaxUnitIdChars) {
      const std::uint16_t c = load_u16le(data + q);
      if (!is_identifier_char(c)) break;
      id[n++] = static_cast<char>(c);
      q += 2;
    }
    next = q;
    // Begun with the prefix and made of identifier characters, it is always
    // an identifier `collect_unit_id` counts as it stands.
    const std::string_view read(id.data(), n);
    if (!last || last->first != read) {
      auto found = counts.find(read);
      if (found == counts.end()) found = counts.emplace(std::string(read), 0).first;
      last = &*found;
    }
    last_stored_bytes = q - from;
    std::memcpy(last_stored.data(), data + from, last_stored_bytes);
    ++last->second;
  }
}

}  // namespace

void scan_utf16_unit_ids(std::span<const std::uint8_t> bytes, UnitCounts& counts) {
  std::vector<std::size_t> needles;
  const std::size_t pieces = (bytes.size() + kUnitSearchPiece - 1) / kUnitSearchPiece;
  if (pieces <= 1) {
    find_unit_needles(bytes, 0, bytes.size(), needles);
  } else {
    std::vector<std::vector<std::size_t>> found(pieces);
    tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t k) {
      find_unit_needles(bytes, k * kUnitSearchPiece, (k + 1) * kUnitSearchPiece, found[k]);
    });
    for (const auto& piece : found) needles.insert(needles.end(), piece.begin(), piece.end());
  }
  count_ids_at(bytes, needles, counts);
}

void count_utf16_unit_ids_at(std::span<const std::uint8_t> bytes,
                             std::span<const std::size_t> needles, UnitCounts& counts) {
  count_ids_at(bytes, needles, counts);
}

}  // namespace quelmar
