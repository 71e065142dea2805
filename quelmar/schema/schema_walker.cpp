#include "quelmar/schema/schema_walker.hpp"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <unordered_map>

#include "quelmar/base/endian.hpp"
#include "quelmar/schema/text_decoding.hpp"

namespace quelmar {

bool operator==(const WalkerList& a, const WalkerList& b) { return a.items == b.items; }

std::string_view walk_limit_code(WalkLimit limit) {
  switch (limit) {
    case WalkLimit::ScanBytes: return "walker-max-scan-bytes";
    case WalkLimit::Candidates: return "walker-max-candidates";
    case WalkLimit::TrialOffsets: return "walker-max-trial-offsets";
    case WalkLimit::RecordDecodeBytes: return "walker-max-record-decode-bytes";
    case WalkLimit::None: break;
  }
  return {};
}

std::string_view walk_limit_text(WalkLimit limit) {
  switch (limit) {
    case WalkLimit::ScanBytes: return "walker scan stopped at max_scan_bytes";
    case WalkLimit::Candidates: return "walker candidate list stopped at max_candidates";
    case WalkLimit::TrialOffsets: return "walker trial scan stopped at max_trial_offsets";
    case WalkLimit::RecordDecodeBytes:
      return "walker candidate decode stopped at max_per_record_decode_bytes";
    case WalkLimit::None: break;
  }
  return {};
}

namespace {

// Item size of a list of the given code, 0 for codes a list cannot hold.
std::size_t list_item_bytes(std::uint8_t code) {
  switch (code) {
    case 1: return 1;
    case 4:
    case 5: return 4;
    case 7:
    case 11: return 8;
    case 13: return 24;
    default: return 0;
  }
}

bool compound_is_list(std::uint8_t code) {
  return code == 1 || code == 2 || code == 4 || code == 5 || code == 7 || code == 11 || code == 13;
}

WalkerRaw raw(std::span<const std::uint8_t> s, std::uint64_t from, std::uint64_t to) {
  return WalkerRaw{std::vector<std::uint8_t>(s.begin() + static_cast<std::ptrdiff_t>(from),
                                             s.begin() + static_cast<std::ptrdiff_t>(to))};
}

// Where decoding a value of `type` at `o` ends, without building the value:
// the trials only need the advance, and a list can hold a million items.
// Must agree with decode_walker_value, which builds the same value.
std::uint64_t value_end(std::span<const std::uint8_t> s, std::uint64_t o, const SchemaType& type) {
  const std::uint64_t left = s.size() - o;
  auto list_end = [&](std::uint8_t code) -> std::uint64_t {
    if (left < 4) return o;
    const std::size_t size = list_item_bytes(code);
    if (size == 0) return o + 4;
    const std::uint64_t k = load_u32le(s.data() + o);
    if (k * size > left - 4) return o;
    return o + 4 + k * size;
  };
  return std::visit(
      [&](const auto& t) -> std::uint64_t {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, SchemaScalar>) {
          return left >= t.size ? o + t.size : o;
        } else if constexpr (std::is_same_v<T, SchemaUtf16Text>) {
          if (left < 4) return o;
          const std::uint64_t c = load_u32le(s.data() + o);
          return 4 + 2 * c <= left ? o + 4 + 2 * c : o;
        } else if constexpr (std::is_same_v<T, SchemaGuid>) {
          return left >= 16 ? o + 16 : o;
        } else if constexpr (std::is_same_v<T, SchemaElementRef> ||
                             std::is_same_v<T, SchemaClassRef> ||
                             std::is_same_v<T, SchemaPointerKind>) {
          return left >= 8 ? o + 8 : o;
        } else if constexpr (std::is_same_v<T, SchemaList>) {
          return list_end(t.code);
        } else if constexpr (std::is_same_v<T, SchemaCompound>) {
          if (compound_is_list(t.code)) return list_end(t.code);
          return o + std::min<std::uint64_t>(4, left);
        } else {
          return s.size();
        }
      },
      type);
}

WalkerValue decode_list(std::span<const std::uint8_t> s, std::uint64_t& o, std::uint8_t code) {
  const std::uint64_t left = s.size() - o;
  if (left < 4) return {raw(s, o, s.size())};
  const std::size_t size = list_item_bytes(code);
  if (size == 0) {
    WalkerValue v{raw(s, o, o + 4)};
    o += 4;
    return v;
  }
  const std::uint64_t k = load_u32le(s.data() + o);
  if (k * size > left - 4) return {raw(s, o, s.size())};
  WalkerList list;
  list.items.reserve(static_cast<std::size_t>(k));
  const std::uint8_t* p = s.data() + o + 4;
  for (std::uint64_t i = 0; i < k; ++i, p += size) {
    switch (code) {
      case 1: list.items.push_back({WalkerBool{*p != 0}}); break;
      case 4:
      case 5: list.items.push_back({WalkerInt{load_u32le(p), 4, code == 4}}); break;
      case 7: list.items.push_back({WalkerFloat{std::bit_cast<double>(load_u64le(p)), 8}}); break;
      case 11: list.items.push_back({WalkerInt{load_u64le(p), 8, true}}); break;
      case 13: {
        WalkerList point;
        for (int axis = 0; axis < 3; ++axis)
          point.items.push_back({WalkerFloat{std::bit_cast<double>(load_u64le(p + 8 * axis)), 8}});
        list.items.push_back({std::move(point)});
        break;
      }
      default: break;
    }
  }
  o += 4 + k * size;
  return {std::move(list)};
}

WalkerValue decode_scalar(std::span<const std::uint8_t> s, std::uint64_t& o,
                          const SchemaScalar& t) {
  if (s.size() - o < t.size) return {raw(s, o, s.size())};
  const std::uint8_t* p = s.data() + o;
  o += t.size;
  switch (t.code) {
    case 1: return {WalkerBool{*p != 0}};
    case 2: return {WalkerInt{load_u16le(p), 2, false}};
    case 4:
    case 5: return {WalkerInt{load_u32le(p), 4, t.code == 4}};
    case 6: return {WalkerFloat{std::bit_cast<float>(load_u32le(p)), 4}};
    case 7: return {WalkerFloat{std::bit_cast<double>(load_u64le(p)), 8}};
    case 11: return {WalkerInt{load_u64le(p), 8, true}};
    default: return {raw(s, o - t.size, o)};
  }
}

WalkerValue decode_utf16_text(std::span<const std::uint8_t> s, std::uint64_t& o) {
  const std::uint64_t left = s.size() - o;
  if (left < 4) return {raw(s, o, s.size())};
  const std::uint64_t c = load_u32le(s.data() + o);
  if (4 + 2 * c > left) return {raw(s, o, s.size())};
  const auto text = s.subspan(static_cast<std::size_t>(o + 4), static_cast<std::size_t>(2 * c));
  o += 4 + 2 * c;
  DecodedText decoded;
  if (c > 1 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
    decoded = decode_text(text.subspan(3), TextEncoding::Utf8);
  } else if (text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE) {
    decoded = decode_text(text.subspan(2), TextEncoding::Utf16Le);
  } else if (text.size() >= 2 && text[0] == 0xFE && text[1] == 0xFF) {
    decoded = decode_text(text.subspan(2), TextEncoding::Utf16Be);
  } else {
    decoded = decode_text(text, TextEncoding::Utf16Le);
  }
  if (decoded.had_errors) return {WalkerRaw{std::vector<std::uint8_t>(text.begin(), text.end())}};
  return {WalkerText{std::move(decoded.text)}};
}

enum class Trial { Success, Mismatch, WindowFailure };

class TrialDecoder {
 public:
  explicit TrialDecoder(const WalkerLimits& limits) : limits_(limits) {}

  // Decodes the fields of `c` from `s` (the bytes after a tag word).
  Trial run(const SchemaClass& c, std::span<const std::uint8_t> s) {
    pairs_.clear();
    const std::uint64_t available = s.size();
    const std::uint64_t n = std::min<std::uint64_t>(available, limits_.max_per_record_decode_bytes);
    const auto window = s.first(static_cast<std::size_t>(n));
    const Trial short_of_bytes = n < available ? Trial::WindowFailure : Trial::Mismatch;
    std::uint64_t i = 0;
    for (const SchemaField& field : c.fields) {
      if (!field.type) return Trial::Mismatch;
      const SchemaType& type = *field.type;
      if (std::holds_alternative<SchemaElementRef>(type) ||
          std::holds_alternative<SchemaClassRef>(type)) {
        if (i + 8 > n) return short_of_bytes;
        pairs_.emplace_back(static_cast<std::int32_t>(load_u32le(window.data() + i)),
                            static_cast<std::int32_t>(load_u32le(window.data() + i + 4)));
        i += 8;
      } else if (std::holds_alternative<SchemaPointerKind>(type)) {
        if (i + 8 > n) return short_of_bytes;
        pairs_.emplace_back(-1, -1);
        i += 8;
      } else if (const auto* compound = std::get_if<SchemaCompound>(&type);
                 compound && compound->code == 14) {
        // A counted array of pairs: count, 6g bytes, the count again, 6g bytes.
        if (i + 4 > n) return short_of_bytes;
        const std::uint64_t g = load_u32le(window.data() + i);
        if (g > limits_.max_counted_items) return Trial::Mismatch;
        if (i + 6 * g + 8 > n) return short_of_bytes;
        if (load_u32le(window.data() + i + 6 * g + 4) != g) return Trial::Mismatch;
        if (i + 12 * g + 8 > n) return short_of_bytes;
        i += 12 * g + 8;
        pairs_.emplace_back(-1, -1);
      } else {
        const std::uint64_t end = value_end(window, i, type);
        if (end > n) return Trial::Mismatch;
        if (end == i) return short_of_bytes;
        i = end;
        pairs_.emplace_back(-1, -1);
      }
    }
    return Trial::Success;
  }

  std::span<const std::pair<std::int32_t, std::int32_t>> pairs() const { return pairs_; }

 private:
  const WalkerLimits& limits_;
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs_;
};

}  // namespace

WalkerValue decode_walker_value(std::span<const std::uint8_t> s, std::uint64_t& o,
                                const SchemaType& type) {
  if (o > s.size()) o = s.size();
  return std::visit(
      [&](const auto& t) -> WalkerValue {
        using T = std::decay_t<decltype(t)>;
        const std::uint64_t left = s.size() - o;
        if constexpr (std::is_same_v<T, SchemaScalar>) {
          return decode_scalar(s, o, t);
        } else if constexpr (std::is_same_v<T, SchemaUtf16Text>) {
          return decode_utf16_text(s, o);
        } else if constexpr (std::is_same_v<T, SchemaGuid>) {
          if (left < 16) return {raw(s, o, s.size())};
          WalkerGuid guid;
          std::memcpy(guid.bytes.data(), s.data() + o, 16);
          o += 16;
          return {guid};
        } else if constexpr (std::is_same_v<T, SchemaElementRef> ||
                             std::is_same_v<T, SchemaClassRef>) {
          if (left < 8) return {raw(s, o, s.size())};
          const std::uint64_t v = load_u64le(s.data() + o);
          o += 8;
          return {WalkerId{v}};
        } else if constexpr (std::is_same_v<T, SchemaPointerKind>) {
          if (left < 8) return {raw(s, o, s.size())};
          const std::uint64_t v = load_u64le(s.data() + o);
          o += 8;
          return {WalkerPointer{v}};
        } else if constexpr (std::is_same_v<T, SchemaList>) {
          return decode_list(s, o, t.code);
        } else if constexpr (std::is_same_v<T, SchemaCompound>) {
          if (compound_is_list(t.code)) return decode_list(s, o, t.code);
          const std::uint64_t take = std::min<std::uint64_t>(4, left);
          WalkerValue v{raw(s, o, o + take)};
          o += take;
          return v;
        } else {
          WalkerValue v{raw(s, o, s.size())};
          o = s.size();
          return v;
        }
      },
      type);
}

std::optional<std::int64_t> score_walk_trial(
    std::span<const std::pair<std::int32_t, std::int32_t>> pairs) {
  if (pairs.size() < 3) return std::nullopt;
  const auto last = pairs.last(3);
  std::int64_t score = 0;
  int id_pairs = 0;
  bool any_nonzero = false;
  std::uint32_t lowest = UINT32_MAX, highest = 0;
  for (const auto& [f, e] : last) {
    if (f == -1) continue;
    ++id_pairs;
    const auto ue = static_cast<std::uint32_t>(e);
    any_nonzero |= ue != 0;
    lowest = std::min(lowest, ue);
    highest = std::max(highest, ue);
    if (f == 0) score += 10;
    if (ue == 0) {
      score -= 10;
    } else if (ue <= 10000) {
      score += 20;
    } else if (ue <= 65535) {
      score += 5;
    } else {
      score -= 10;
    }
  }
  if (id_pairs == 0 || !any_nonzero) return std::nullopt;
  if (id_pairs >= 2 && highest != 0 && highest - lowest < 51) score += 25;
  return score;
}

WalkResult walk_schema_candidates(const FormatsSchema& schema, std::span<const std::uint8_t> bytes,
                                  std::int64_t min_score, const WalkerLimits& limits) {
  std::unordered_map<std::uint16_t, std::vector<const SchemaClass*>> by_tag;
  // Which words are some class's tag, asked at every second byte before the
  // map is: a hash lookup at each of them was most of the walk's own work.
  std::bitset<std::size_t{1} << 16> tagged;
  for (const SchemaClass& c : schema.classes) {
    if (!c.tag) continue;
    by_tag[*c.tag].push_back(&c);
    tagged.set(*c.tag);
  }

  WalkResult result;
  const std::uint64_t m = std::min<std::uint64_t>(bytes.size(), limits.max_scan_bytes);
  result.scanned_bytes = m;
  if (bytes.size() > limits.max_scan_bytes) result.stopped_by = WalkLimit::ScanBytes;
  if (m < 4 || by_tag.empty()) return result;
  // The candidate list never outgrows max_candidates, whichever limit was
  // reported first: a hostile stream could otherwise grow it to one entry
  // per trial.
  const auto candidate_cap = limits.max_candidates;

  TrialDecoder trial(limits);
  bool done = false;
  for (std::uint64_t p = 0; p + 2 <= m - 2 && !done; p += 2) {
    const std::uint16_t word = load_u16le(bytes.data() + p);
    if (!tagged.test(word)) continue;
    const auto found = by_tag.find(word);
    if (found == by_tag.end()) continue;
    for (const SchemaClass* c : found->second) {
      if (result.trials >= limits.max_trial_offsets) {
        if (result.stopped_by == WalkLimit::None) {
          result.stopped_by = WalkLimit::TrialOffsets;
          done = true;
        }
        break;
      }
      const auto available =
          bytes.subspan(static_cast<std::size_t>(p + 2), static_cast<std::size_t>(m - (p + 2)));
      const Trial outcome = trial.run(*c, available);
      ++result.trials;
      if (outcome == Trial::Success) {
        const auto score = score_walk_trial(trial.pairs());
        if (score && *score >= min_score) {
          result.candidates.push_back({c->name, p + 2, *score, *c->tag});
          if (result.candidates.size() >= candidate_cap) {
            if (result.stopped_by == WalkLimit::None) result.stopped_by = WalkLimit::Candidates;
            done = true;
            break;
          }
        }
      } else if (outcome == Trial::WindowFailure && result.stopped_by == WalkLimit::None) {
        result.stopped_by = WalkLimit::RecordDecodeBytes;
      }
    }
    if (result.stopped_by == WalkLimit::Candidates || result.stopped_by == WalkLimit::TrialOffsets)
      done = true;
  }
  std::stable_sort(
      result.candidates.begin(), result.candidates.end(),
      [](const WalkCandidate& a, const WalkCandidate& b) { return a.score > b.score; });
  return result;
}

SchemaRecord decode_schema_record(std::span<const std::uint8_t> bytes, std::uint64_t start,
                                  const SchemaClass& schema_class, const WalkerLimits& limits) {
  SchemaRecord record;
  record.class_name = schema_class.name;
  const std::uint64_t cap = limits.max_per_record_decode_bytes;
  const std::uint64_t window_end =
      std::min<std::uint64_t>(bytes.size(), start > UINT64_MAX - cap ? UINT64_MAX : start + cap);
  const auto window = bytes.first(static_cast<std::size_t>(window_end));
  std::uint64_t o = std::min(start, window_end);
  record.start = start;
  record.fields.reserve(schema_class.fields.size());
  for (const SchemaField& field : schema_class.fields) {
    if (!field.type) {
      record.fields.emplace_back(field.name, WalkerValue{WalkerRaw{}});
      continue;
    }
    record.fields.emplace_back(field.name, decode_walker_value(window, o, *field.type));
  }
  record.end = o;
  return record;
}

}  // namespace quelmar
