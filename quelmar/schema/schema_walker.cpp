#include "quelmar/schema/schema_walker.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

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

// How a trial steps over one field, worked out from its schema type once per
// walk: the trial runs at every offset whose word is some class's tag, and
// asking the field's optional variant each time (the fields lie far apart,
// each with its names beside it) was most of its work. The advances must
// agree with decode_walker_value, which builds the values.
enum class Step : std::uint8_t {
  Untyped,     // a field without a type: the class cannot be tried
  IdPair,      // element or class reference: two words kept for the score
  Pointer,     // 8 bytes
  Counted,     // a counted array of pairs (compound code 14)
  Fixed,       // `size` bytes (a scalar, a guid)
  Text,        // a length word and that many UTF-16 units
  List,        // a length word and that many items of `size` bytes
  CountOnly,   // a list of a code whose items have no size: its length word
  FourOrLess,  // the first four bytes, or what is left
  Rest,        // a type no advance is known for: the rest of the window
};

struct TrialStep {
  Step step = Step::Untyped;
  std::uint8_t size = 0;
};

TrialStep list_step(std::uint8_t code) {
  const std::size_t size = list_item_bytes(code);
  if (size == 0) return {Step::CountOnly, 0};
  return {Step::List, static_cast<std::uint8_t>(size)};
}

TrialStep trial_step(const std::optional<SchemaType>& type) {
  if (!type) return {Step::Untyped, 0};
  return std::visit(
      [](const auto& t) -> TrialStep {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, SchemaElementRef> || std::is_same_v<T, SchemaClassRef>) {
          return {Step::IdPair, 8};
        } else if constexpr (std::is_same_v<T, SchemaPointerKind>) {
          return {Step::Pointer, 8};
        } else if constexpr (std::is_same_v<T, SchemaScalar>) {
          return {Step::Fixed, t.size};
        } else if constexpr (std::is_same_v<T, SchemaGuid>) {
          return {Step::Fixed, 16};
        } else if constexpr (std::is_same_v<T, SchemaUtf16Text>) {
          return {Step::Text, 0};
        } else if constexpr (std::is_same_v<T, SchemaList>) {
          return list_step(t.code);
        } else if constexpr (std::is_same_v<T, SchemaCompound>) {
          if (t.code == 14) return {Step::Counted, 0};
          if (compound_is_list(t.code)) return list_step(t.code);
          return {Step::FourOrLess, 0};
        } else {
          return {Step::Rest, 0};
        }
      },
      *type);
}

// The classes a walk tries, by tag, each with its steps: one table of
// every class's steps end to end, and for each tag the classes of that tag
// in schema order.
// The most a successful trial of these steps can score: 30 for each of the
// last three fields that is an id pair, 25 more for two or more of them;
// nothing at all with fewer than three fields or no id pair among them.
bool can_score(std::span<const TrialStep> steps, std::int64_t min_score) {
  if (steps.size() < 3) return false;
  std::int64_t id_pairs = 0;
  for (const TrialStep& step : steps) {
    if (step.step == Step::Untyped) return false;  // never succeeds
  }
  for (const TrialStep& step : steps.last(3)) id_pairs += step.step == Step::IdPair ? 1 : 0;
  if (id_pairs == 0) return false;
  return 30 * id_pairs + (id_pairs >= 2 ? 25 : 0) >= min_score;
}

// Whether every read of a trial of these steps stays within the record
// decode window: every step up to the first untyped one (where the trial
// stops) of a size known beforehand.
bool reach_within(std::span<const TrialStep> steps, const WalkerLimits& limits) {
  std::uint64_t reach = 0;
  for (const TrialStep& step : steps) {
    switch (step.step) {
      case Step::Untyped: return reach <= limits.max_per_record_decode_bytes;
      case Step::IdPair:
      case Step::Pointer: reach += 8; break;
      case Step::Counted: reach += 12 * limits.max_counted_items + 8; break;
      case Step::Fixed: reach += step.size; break;
      case Step::CountOnly:
      case Step::FourOrLess: reach += 4; break;
      case Step::Text:
      case Step::List:
      case Step::Rest: return false;
    }
    if (reach > limits.max_per_record_decode_bytes) return false;
  }
  return true;
}

class TrialPlans {
 public:
  TrialPlans(const std::vector<SchemaClass>& classes, std::int64_t min_score,
             const WalkerLimits& limits) {
    std::vector<std::pair<std::uint16_t, const SchemaClass*>> tagged;
    for (const SchemaClass& c : classes)
      if (c.tag) tagged.emplace_back(*c.tag, &c);
    std::ranges::stable_sort(tagged, {}, &std::pair<std::uint16_t, const SchemaClass*>::first);
    if (!tagged.empty()) first_plan_.assign(std::size_t{tagged.back().first} + 2, 0);
    for (const auto& [tag, c] : tagged) {
      tags_[tag] = 1;
      Plan plan{c, static_cast<std::uint32_t>(steps_.size()), 0};
      for (const SchemaField& field : c->fields) steps_.push_back(trial_step(field.type));
      plan.step_count = static_cast<std::uint32_t>(steps_.size()) - plan.first_step;
      plan.scores = can_score(steps(plan), min_score);
      plan.reach_bounded = reach_within(steps(plan), limits);
      plans_.push_back(plan);
      first_plan_[std::size_t{tag} + 1] = static_cast<std::uint32_t>(plans_.size());
    }
    // A tag's plans end where the next tag's begin; an absent tag has none.
    for (std::size_t t = 1; t < first_plan_.size(); ++t)
      first_plan_[t] = std::max(first_plan_[t], first_plan_[t - 1]);
  }

  struct Plan {
    const SchemaClass* c = nullptr;
    std::uint32_t first_step = 0;
    std::uint32_t step_count = 0;
    // Whether a trial that succeeds can score `min_score` (the score is
    // that of the last three fields alone, see score_walk_trial).
    bool scores = false;
    // Whether a trial never reads past the record decode window, so that it
    // cannot stop the walk for want of it.
    bool reach_bounded = false;
  };

  // Whether the outcome of the plan's trial could change the walk there:
  // a trial of a class that cannot score is only counted, unless the window
  // may cut it short (which the walk reports).
  static bool worth_trying(const Plan& plan, std::uint64_t available, const WalkerLimits& limits) {
    return plan.scores || (!plan.reach_bounded && available > limits.max_per_record_decode_bytes);
  }

  bool empty() const { return plans_.empty(); }
  // The first even step from `p` below `end` at which the word of `data`
  // is some class's tag, or `end` (or past it) where none is. Most words
  // are none: four are asked at a time.
  std::uint64_t next_tagged(const std::uint8_t* data, std::uint64_t p, std::uint64_t end) const {
    const std::uint8_t* const tags = tags_.data();
    for (; p + 6 < end; p += 8) {
      if ((tags[load_u16le(data + p)] | tags[load_u16le(data + p + 2)] |
           tags[load_u16le(data + p + 4)] | tags[load_u16le(data + p + 6)]) != 0)
        break;
    }
    for (; p < end; p += 2)
      if (tags[load_u16le(data + p)] != 0) return p;
    return p;
  }
  // The plans of a tag `tagged` says is there, in schema order.
  std::span<const Plan> of_tag(std::uint16_t tag) const {
    const std::uint32_t first = first_plan_[tag];
    return std::span(plans_).subspan(first, first_plan_[std::size_t{tag} + 1] - first);
  }
  std::span<const TrialStep> steps(const Plan& plan) const {
    return std::span(steps_).subspan(plan.first_step, plan.step_count);
  }

 private:
  // Which words are some class's tag, asked at every second byte before
  // the plans are: most words are none. A byte a word, one load to ask.
  std::vector<std::uint8_t> tags_ = std::vector<std::uint8_t>(std::size_t{1} << 16);
  // Where each tag's plans begin in `plans_`, by tag up to the greatest
  // one, and one past it where they end.
  std::vector<std::uint32_t> first_plan_;
  std::vector<Plan> plans_;
  std::vector<TrialStep> steps_;
};

class TrialDecoder {
 public:
  explicit TrialDecoder(const WalkerLimits& limits) : limits_(limits) {}

  // Steps over the fields of a class from `s` (the bytes after a tag word).
  Trial run(std::span<const TrialStep> steps, std::span<const std::uint8_t> s) {
    pairs_.clear();
    const std::uint64_t available = s.size();
    const std::uint64_t n = std::min<std::uint64_t>(available, limits_.max_per_record_decode_bytes);
    const std::uint8_t* const window = s.data();
    const Trial short_of_bytes = n < available ? Trial::WindowFailure : Trial::Mismatch;
    std::uint64_t i = 0;
    // The end of a length word and `count` items of `size` bytes, or `i`
    // when they do not fit.
    const auto counted_end = [&](std::uint64_t size) -> std::uint64_t {
      if (n - i < 4) return i;
      const std::uint64_t k = load_u32le(window + i);
      if (k * size > n - i - 4) return i;
      return i + 4 + k * size;
    };
    for (const TrialStep& step : steps) {
      std::uint64_t end = i;
      switch (step.step) {
        case Step::Untyped: return Trial::Mismatch;
        case Step::IdPair:
          if (i + 8 > n) return short_of_bytes;
          pairs_.emplace_back(static_cast<std::int32_t>(load_u32le(window + i)),
                              static_cast<std::int32_t>(load_u32le(window + i + 4)));
          i += 8;
          continue;
        case Step::Pointer:
          if (i + 8 > n) return short_of_bytes;
          pairs_.emplace_back(-1, -1);
          i += 8;
          continue;
        case Step::Counted: {
          // Count, 6g bytes, the count again, 6g bytes.
          if (i + 4 > n) return short_of_bytes;
          const std::uint64_t g = load_u32le(window + i);
          if (g > limits_.max_counted_items) return Trial::Mismatch;
          if (i + 6 * g + 8 > n) return short_of_bytes;
          if (load_u32le(window + i + 6 * g + 4) != g) return Trial::Mismatch;
          if (i + 12 * g + 8 > n) return short_of_bytes;
          i += 12 * g + 8;
          pairs_.emplace_back(-1, -1);
          continue;
        }
        case Step::Fixed:
          if (n - i >= step.size) end = i + step.size;
          break;
        case Step::Text: end = counted_end(2); break;
        case Step::List: end = counted_end(step.size); break;
        case Step::CountOnly:
          if (n - i >= 4) end = i + 4;
          break;
        case Step::FourOrLess: end = i + std::min<std::uint64_t>(4, n - i); break;
        case Step::Rest: end = n; break;
      }
      if (end == i) return short_of_bytes;
      i = end;
      pairs_.emplace_back(-1, -1);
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
  const TrialPlans plans(schema.classes, min_score, limits);

  WalkResult result;
  const std::uint64_t m = std::min<std::uint64_t>(bytes.size(), limits.max_scan_bytes);
  result.scanned_bytes = m;
  if (bytes.size() > limits.max_scan_bytes) result.stopped_by = WalkLimit::ScanBytes;
  if (m < 4 || plans.empty()) return result;
  // The candidate list never outgrows max_candidates, whichever limit was
  // reported first: a hostile stream could otherwise grow it to one entry
  // per trial.
  const auto candidate_cap = limits.max_candidates;

  TrialDecoder trial(limits);
  bool done = false;
  // Every even offset whose word and two bytes after it lie within the scan.
  const std::uint64_t end = m - 3;
  for (std::uint64_t p = plans.next_tagged(bytes.data(), 0, end); p < end && !done;
       p = plans.next_tagged(bytes.data(), p + 2, end)) {
    const std::uint16_t word = load_u16le(bytes.data() + p);
    for (const TrialPlans::Plan& plan : plans.of_tag(word)) {
      if (result.trials >= limits.max_trial_offsets) {
        if (result.stopped_by == WalkLimit::None) {
          result.stopped_by = WalkLimit::TrialOffsets;
          done = true;
        }
        break;
      }
      const auto available =
          bytes.subspan(static_cast<std::size_t>(p + 2), static_cast<std::size_t>(m - (p + 2)));
      ++result.trials;
      // Most classes tried at a word cannot score at all: their trial
      // counts, but its outcome would change nothing.
      if (!TrialPlans::worth_trying(plan, available.size(), limits)) continue;
      const Trial outcome = trial.run(plans.steps(plan), available);
      if (outcome == Trial::Success) {
        const auto score = score_walk_trial(trial.pairs());
        if (score && *score >= min_score) {
          const SchemaClass& c = *plan.c;
          result.candidates.push_back({c.name, p + 2, *score, *c.tag});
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
