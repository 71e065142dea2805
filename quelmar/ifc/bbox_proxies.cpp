#include "quelmar/ifc/bbox_proxies.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quelmar/base/endian.hpp"
#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/ifc/project_units.hpp"

namespace quelmar {
namespace {

constexpr std::uint64_t kMaxEntryId = 99'999'999;
constexpr double kMinPlausibleExtent = 0.0001;
constexpr double kMinClassifiedExtent = 0.001;
constexpr double kNearOriginFeet = 99;
constexpr double kMinProxySize = 0.01;
constexpr std::size_t kBoxBytes = 48;
constexpr std::uint8_t kMarkerFirst = 0x04;

BoundingBox load_box(const std::uint8_t* p) {
  const auto f = [p](int i) { return std::bit_cast<double>(load_u64le(p + 8 * i)); };
  return {f(0), f(1), f(2), f(3), f(4), f(5)};
}

std::array<double, 6> values_of(const BoundingBox& b) {
  return {b.x0, b.y0, b.z0, b.x1, b.y1, b.z1};
}

bool finite_within_limit(const BoundingBox& box) {
  const auto v = values_of(box);
  return std::all_of(v.begin(), v.end(),
                     [](double d) { return std::isfinite(d) && std::fabs(d) <= kMaxBoxFeet; });
}

bool is_marker_tail(const std::uint8_t* m) {
  return (m[1] == 0x80 || m[1] == 0x88) && m[2] == 0x08 && m[3] == 0x00;
}

// The first position in [from, to) where a whole box marker starts, `to`
// when there is none; `data` holds three bytes past `to`. The graphics
// records are full of the marker's first byte: a search for it alone
// stopped every few dozen bytes and left the rest of the marker to be
// tested one hit at a time, a large share of a project's scan. Sixteen
// positions are tested at once for all four bytes.
std::size_t next_marker_by_16(const std::uint8_t* data, std::size_t from, std::size_t to) {
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(static_cast<char>(kMarkerFirst));
  const __m128i second_bit = _mm_set1_epi8(0x08);
  const __m128i second = _mm_set1_epi8(static_cast<char>(0x88));
  const __m128i third = _mm_set1_epi8(0x08);
  const __m128i zero = _mm_setzero_si128();
  const auto load = [&](std::size_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
  };
  for (; at + 16 <= to; at += 16) {
    const __m128i hit = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(load(at), first),
                      _mm_cmpeq_epi8(_mm_or_si128(load(at + 1), second_bit), second)),
        _mm_and_si128(_mm_cmpeq_epi8(load(at + 2), third), _mm_cmpeq_epi8(load(at + 3), zero)));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0)
      return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
#endif
  while (at < to) {
    const void* hit = std::memchr(data + at, kMarkerFirst, to - at);
    if (!hit) return to;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    if (is_marker_tail(data + at)) return at;
    ++at;
  }
  return to;
}

#if defined(__x86_64__)
// (A function of its own: a lambda would not take the callers' target.)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_32(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The thirty-two positions from `at` that hold the marker's first two bytes,
// a byte of ones each: the test `marker_mask_32` finishes, so that the
// blocks the search skips and those it tests whole cannot disagree.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i marker_opens_32(const std::uint8_t* at,
                                                                           __m256i first,
                                                                           __m256i second_bit,
                                                                           __m256i second) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(load_32(at), first),
                          _mm256_cmpeq_epi8(_mm256_or_si256(load_32(at + 1), second_bit), second));
}

// The thirty-two positions from `at` that hold a whole marker, a bit each,
// of those `opens` (marker_opens_32 at `at`) gives: the blocks the search
// asked for the first two bytes are not asked again.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned marker_mask_32(const std::uint8_t* at,
                                                                           __m256i opens) {
  const __m256i third = _mm256_set1_epi8(0x08);
  const __m256i hit = _mm256_and_si256(
      opens, _mm256_and_si256(_mm256_cmpeq_epi8(load_32(at + 2), third),
                              _mm256_cmpeq_epi8(load_32(at + 3), _mm256_setzero_si256())));
  return static_cast<unsigned>(_mm256_movemask_epi8(hit));
}

// The same search, thirty-two positions at once where the processor has the
// wider vectors: the search reads every byte of a project's graphics, and
// took a tenth of a second of a large project's open at sixteen. A hundred
// and twenty-eight positions are first asked for the marker's first two
// bytes alone, two loads of the four per thirty-two, and only a block of
// thirty-two where both stand is tested whole, with the answer it was asked
// already: one block of sixty-four in five or so of a project's graphics
// holds them (the first and third bytes stand together in twice as many).
// The whole test of every position was most of a large project's search;
// each block that went on to it asked again for the two bytes it had been
// asked for, and its neighbour that held none was tested whole beside it.
[[gnu::target("avx2")]] std::size_t next_marker_by_32(const std::uint8_t* data, std::size_t from,
                                                      std::size_t to) {
  std::size_t at = from;
  const __m256i first = _mm256_set1_epi8(static_cast<char>(kMarkerFirst));
  const __m256i second_bit = _mm256_set1_epi8(0x08);
  const __m256i second = _mm256_set1_epi8(static_cast<char>(0x88));
  for (; at + 128 <= to; at += 128) {
    // (A plain array: a std::array would drop the vector type's alignment.)
    __m256i open[4];
    for (std::size_t k = 0; k != 4; ++k)
      open[k] = marker_opens_32(data + at + 32 * k, first, second_bit, second);
    const __m256i maybe =
        _mm256_or_si256(_mm256_or_si256(open[0], open[1]), _mm256_or_si256(open[2], open[3]));
    if (_mm256_testz_si256(maybe, maybe)) continue;
    for (std::size_t k = 0; k != 4; ++k) {
      if (_mm256_testz_si256(open[k], open[k])) continue;
      if (const unsigned mask = marker_mask_32(data + at + 32 * k, open[k]); mask != 0)
        return at + 32 * k + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
  for (; at + 32 <= to; at += 32)
    if (const unsigned mask =
            marker_mask_32(data + at, marker_opens_32(data + at, first, second_bit, second));
        mask != 0)
      return at + static_cast<std::size_t>(std::countr_zero(mask));
  return next_marker_by_16(data, at, to);
}
#endif

// The byte of the unit prefix the searches look for first.
constexpr std::uint8_t kUnitAnchor = kUtf16UnitPrefix[kUtf16UnitPrefixAnchor];

#if defined(__x86_64__)
// The thirty-two positions from `at` that hold the unit prefix's anchor
// byte (`anchor`, of every lane), a bit each.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned anchor_mask_32(const std::uint8_t* at,
                                                                           __m256i anchor) {
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load_32(at), anchor)));
}

// The first position in [from, to) where a whole box marker starts or the
// unit prefix's anchor byte stands, `to` when there is none; `data` holds
// three bytes past `to`. next_marker_by_32 with the anchor byte asked of the
// blocks it loads already: graphics hold it seldom, so that the search
// stops for it at few places, and it reads the bytes once for both.
[[gnu::target("avx2")]] std::size_t next_marker_or_anchor_by_32(const std::uint8_t* data,
                                                                std::size_t from, std::size_t to) {
  std::size_t at = from;
  const __m256i first = _mm256_set1_epi8(static_cast<char>(kMarkerFirst));
  const __m256i second_bit = _mm256_set1_epi8(0x08);
  const __m256i second = _mm256_set1_epi8(static_cast<char>(0x88));
  const __m256i anchor = _mm256_set1_epi8(static_cast<char>(kUnitAnchor));
  for (; at + 128 <= to; at += 128) {
    __m256i open[4];
    __m256i anchored[4];
    for (std::size_t k = 0; k != 4; ++k) {
      open[k] = marker_opens_32(data + at + 32 * k, first, second_bit, second);
      anchored[k] = _mm256_cmpeq_epi8(load_32(data + at + 32 * k), anchor);
    }
    const __m256i maybe = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(open[0], open[1]), _mm256_or_si256(open[2], open[3])),
        _mm256_or_si256(_mm256_or_si256(anchored[0], anchored[1]),
                        _mm256_or_si256(anchored[2], anchored[3])));
    if (_mm256_testz_si256(maybe, maybe)) continue;
    for (std::size_t k = 0; k != 4; ++k) {
      unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(anchored[k]));
      if (!_mm256_testz_si256(open[k], open[k]))
        mask |= marker_mask_32(data + at + 32 * k, open[k]);
      if (mask != 0) return at + 32 * k + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
  for (; at + 32 <= to; at += 32)
    if (const unsigned mask =
            marker_mask_32(data + at, marker_opens_32(data + at, first, second_bit, second)) |
            anchor_mask_32(data + at, anchor);
        mask != 0)
      return at + static_cast<std::size_t>(std::countr_zero(mask));
  for (; at < to; ++at)
    if (data[at] == kUnitAnchor || (data[at] == kMarkerFirst && is_marker_tail(data + at)))
      return at;
  return to;
}
#endif

// The unit prefix whose anchor byte stands at `anchor`, when it is whole
// within the bytes.
void add_unit_prefix_anchored(std::span<const std::uint8_t> bytes, std::size_t anchor,
                              std::vector<std::size_t>& out) {
  if (anchor < kUtf16UnitPrefixAnchor) return;
  const std::size_t at = anchor - kUtf16UnitPrefixAnchor;
  if (at + kUtf16UnitPrefix.size() <= bytes.size() &&
      std::memcmp(bytes.data() + at, kUtf16UnitPrefix.data(), kUtf16UnitPrefix.size()) == 0)
    out.push_back(at);
}

// The unit prefixes whose anchor byte stands in [from, to).
void add_unit_prefixes_anchored_in(std::span<const std::uint8_t> bytes, std::size_t from,
                                   std::size_t to, std::vector<std::size_t>& out) {
  const std::uint8_t* data = bytes.data();
  for (std::size_t at = from; at < to; ++at) {
    const void* hit = std::memchr(data + at, kUnitAnchor, to - at);
    if (!hit) return;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    add_unit_prefix_anchored(bytes, at, out);
  }
}

using NextMarker = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t);

NextMarker marker_search() {
#if defined(__x86_64__)
  static const NextMarker chosen =
      __builtin_cpu_supports("avx2") ? next_marker_by_32 : next_marker_by_16;
  return chosen;
#else
  return next_marker_by_16;
#endif
}

BuildingElement proxy_of(const SharedText& ifc_type, std::string name, std::int64_t id,
                         std::array<double, 3> lo, std::array<double, 3> hi) {
  BuildingElement e;
  e.ifc_type = ifc_type;
  e.name = std::move(name);
  e.type_guid = std::to_string(id);
  const double w = std::max(hi[0] - lo[0], kMinProxySize);
  const double d = std::max(hi[1] - lo[1], kMinProxySize);
  const double h = std::max(hi[2] - lo[2], kMinProxySize);
  e.location_feet = std::array<double, 3>{lo[0] + w / 2, lo[1] + d / 2, lo[2]};
  e.extrusion = Extrusion{w, d, h, std::nullopt};
  return e;
}

}  // namespace

bool bbox_is_plausible(const BoundingBox& box) {
  if (!finite_within_limit(box)) return false;
  for (const double extent : {box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0})
    if (!(extent > kMinPlausibleExtent && extent <= kMaxBoxFeet)) return false;
  const auto v = values_of(box);
  return std::any_of(v.begin(), v.end(), [](double d) { return std::fabs(d) < kNearOriginFeet; });
}

BuildingElement bbox_proxy_entity(std::int64_t element_id, const BoundingBox& box) {
  return proxy_of(proxy_class_text(), "Element-" + std::to_string(element_id), element_id,
                  {box.x0, box.y0, box.z0}, {box.x1, box.y1, box.z1});
}

namespace {

// The entries of partition_bbox_proxies; `next_marker(from, to)` is the
// first position in [from, to) where a whole marker starts, else `to`.
template <class NextMarkerFrom>
std::vector<BuildingElement> proxies_at_markers(std::span<const std::uint8_t> bytes,
                                                NextMarkerFrom next_marker, OrderedIdSet& seen) {
  std::vector<BuildingElement> out;
  const std::size_t len = bytes.size();
  if (len < 16) return out;
  const std::uint8_t* data = bytes.data();
  std::size_t p = 0;
  while (p + 16 <= len) {
    // The marker is searched for; every other test runs at its hits only.
    const std::size_t from = p + 8, to = len - 7;
    if (from >= to) break;
    const std::size_t m = next_marker(from, to);
    if (m == to) break;
    p = m - 7;  // on a miss the search resumes at m + 1
    const std::uint64_t id = load_u64le(data + m - 8);
    if (id < 1 || id > kMaxEntryId) continue;
    const std::uint32_t n = load_u32le(data + m + 4);
    if (n < 1 || n > 50) continue;
    const std::size_t box_at = m + 8 + 6 * std::size_t{n};
    if (box_at + kBoxBytes > len) continue;
    const BoundingBox box = load_box(data + box_at);
    if (!bbox_is_plausible(box)) continue;
    p = box_at + kBoxBytes;
    const auto element_id = static_cast<std::int64_t>(id);
    if (seen.insert(element_id)) out.push_back(bbox_proxy_entity(element_id, box));
  }
  return out;
}

}  // namespace

std::vector<BuildingElement> partition_bbox_proxies(std::span<const std::uint8_t> bytes,
                                                    OrderedIdSet& seen,
                                                    std::vector<std::size_t>* unit_prefixes) {
  const std::uint8_t* data = bytes.data();
#if defined(__x86_64__)
  if (unit_prefixes && __builtin_cpu_supports("avx2")) {
    // The anchors before `anchored` are noted: those the marker search
    // passes are noted as it stops at them, those it does not search (the
    // entries taken, the last bytes) after it.
    std::size_t anchored = 0;
    auto out = proxies_at_markers(
        bytes,
        [&](std::size_t from, std::size_t to) {
          if (anchored < from) add_unit_prefixes_anchored_in(bytes, anchored, from, *unit_prefixes);
          std::size_t m = next_marker_or_anchor_by_32(data, from, to);
          for (; m != to && data[m] == kUnitAnchor;
               m = next_marker_or_anchor_by_32(data, m + 1, to))
            add_unit_prefix_anchored(bytes, m, *unit_prefixes);
          anchored = m == to ? to : m + 1;
          return m;
        },
        seen);
    add_unit_prefixes_anchored_in(bytes, anchored, bytes.size(), *unit_prefixes);
    return out;
  }
#endif
  const NextMarker next_marker = marker_search();
  auto out = proxies_at_markers(
      bytes, [&](std::size_t from, std::size_t to) { return next_marker(data, from, to); }, seen);
  if (unit_prefixes) add_unit_prefixes_anchored_in(bytes, 0, bytes.size(), *unit_prefixes);
  return out;
}

std::vector<BuildingElement> partition_classified_proxies(std::span<const std::uint8_t> bytes,
                                                          const OrderedIdSet* allowed,
                                                          OrderedIdSet& seen) {
  std::vector<BuildingElement> out;
  const std::size_t len = bytes.size();
  if (len < 64) return out;
  const std::uint8_t* data = bytes.data();
  for (std::size_t i = 8; i + 8 <= len;) {
    const std::uint8_t* m = data + i;
    if (m[0] != kMarkerFirst || !is_marker_tail(m)) {
      ++i;
      continue;
    }
    const std::uint16_t n = load_u16le(m + 4);
    const std::uint32_t id = load_u32le(m - 8);
    const std::size_t box_at = i + 8 + 6 * std::size_t{n};
    if (n < 1 || n > 20 || id < 1 || id > kMaxEntryId || load_u32le(m - 4) != 0 ||
        box_at + kBoxBytes > len) {
      ++i;
      continue;
    }
    const auto element_id = static_cast<std::int64_t>(id);
    if (seen.contains(element_id) || (allowed && !allowed->contains(element_id))) {
      ++i;
      continue;
    }
    const BoundingBox box = load_box(data + box_at);
    const bool flat = std::fabs(box.x1 - box.x0) < kMinClassifiedExtent &&
                      std::fabs(box.y1 - box.y0) < kMinClassifiedExtent &&
                      std::fabs(box.z1 - box.z0) < kMinClassifiedExtent;
    if (!finite_within_limit(box) || flat) {
      ++i;
      continue;
    }
    const std::int32_t code = i >= 16 ? static_cast<std::int32_t>(load_u32le(m - 16)) : 0;
    const std::uint16_t class_tag = load_u16le(data + i + 6 + 6 * std::size_t{n});
    const std::string_view ifc_type = ifc_class_for_element_code(code, class_tag);
    std::string name = std::string(ifc_type) + "-" + std::to_string(element_id);
    out.push_back(
        proxy_of(ifc_class_text(ifc_type), std::move(name), element_id,
                 {std::min(box.x0, box.x1), std::min(box.y0, box.y1), std::min(box.z0, box.z1)},
                 {std::max(box.x0, box.x1), std::max(box.y0, box.y1), std::max(box.z0, box.z1)}));
    seen.insert(element_id);
    i += 8;
  }
  return out;
}

std::string_view ifc_class_for_element_code(std::int32_t element_code, std::uint16_t class_tag) {
  struct Code {
    std::int32_t code;
    std::string_view ifc_class;
  };
  static constexpr Code kByCode[] = {
      {30, "IFCWALL"},
      {40, "IFCWALL"},
      {18015, "IFCWALL"},
      {44, "IFCDOOR"},
      {126, "IFCDOOR"},
      {17855, "IFCDOOR"},
      {114, "IFCWINDOW"},
      {18019, "IFCWINDOW"},
      {138, "IFCSLAB"},
      {17871, "IFCSLAB"},
      {184, "IFCFURNISHINGELEMENT"},
      {17834, "IFCFURNISHINGELEMENT"},
      {17874, "IFCFURNISHINGELEMENT"},
      {326, "IFCBEAM"},
      {350, "IFCCOLUMN"},
      {17842, "IFCCOLUMN"},
      {17839, "IFCCOVERING"},
      {17845, "IFCCURTAINWALL"},
      {17846, "IFCCURTAINWALL"},
      {17965, "IFCLIGHTFIXTURE"},
      {17978, "IFCFLOWTERMINAL"},
      {18036, "IFCRAILING"},
      {18441, "IFCRAILING"},
  };
  for (const Code& c : kByCode)
    if (c.code == element_code) return c.ifc_class;
  switch (class_tag) {
    case 1931: return "IFCBEAM";
    case 2214: return "IFCGRID";
    case 2300: return "IFCFLOWSEGMENT";
    default: return "IFCBUILDINGELEMENTPROXY";
  }
}

std::optional<BoundingBox> find_marked_bbox(std::span<const std::uint8_t> bytes) {
  const std::size_t len = bytes.size();
  if (len < 56) return std::nullopt;
  const std::uint8_t* data = bytes.data();
  const std::size_t end = len - 55;  // a hit needs its prefix and box within the bytes
  for (std::size_t q = 0; q < end;) {
    const void* hit = std::memchr(data + q, kMarkedBoxPrefix[0], end - q);
    if (!hit) break;
    q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    if (std::memcmp(data + q, kMarkedBoxPrefix.data(), kMarkedBoxPrefix.size()) == 0) {
      const BoundingBox box = load_box(data + q + 8);
      if (bbox_is_plausible(box)) return box;
    }
    ++q;
  }
  return std::nullopt;
}

}  // namespace quelmar
