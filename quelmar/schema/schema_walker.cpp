#include "quelmar/schema/schema_walker.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "quelmar/base/endian.hpp"
#include "quelmar/schema/tag_search.hpp"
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

// Short: a read lies past the bytes the trial may read (the record decode
// window, or the scan's end), which the walk judges (see walk_bytes).
// OutOfBytes: a read lies past the bytes held of a stream read in pieces,
// within what the trial may read; it is run again with more.
enum class Trial { Success, Mismatch, Short, OutOfBytes };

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
      Plan plan{c, static_cast<std::uint32_t>(steps_.size()), 0};
      for (const SchemaField& field : c->fields) steps_.push_back(trial_step(field.type));
      plan.step_count = static_cast<std::uint32_t>(steps_.size()) - plan.first_step;
      plan.scores = can_score(steps(plan), min_score);
      plan.reach_bounded = reach_within(steps(plan), limits);
      plans_.push_back(plan);
      first_plan_[std::size_t{tag} + 1] = static_cast<std::uint32_t>(plans_.size());
      // A trial that can neither score nor be cut short by the window is
      // only counted: a tag of such plans alone is counted where it lies.
      std::uint8_t& word = tags_.at(tag);
      const bool only_counted = !plan.scores && plan.reach_bounded;
      // A count past kMostCounted would run into kTagAsked's bit: such a tag
      // (no schema has one) is said to be asked outright.
      if (!only_counted || (word & kTagAsked) != 0 || word == kMostCounted)
        word = kTagAsked;
      else
        ++word;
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

  bool empty() const { return plans_.empty(); }
  // The first even step from `p` below `end` at which the word of `data`
  // is some class's tag, or `end` (or past it) where none is; the tags of
  // plans that are only counted are counted into `trials` as they are
  // passed over (see next_tagged_word).
  std::uint64_t next_tagged(const std::uint8_t* data, std::uint64_t p, std::uint64_t end,
                            std::uint64_t& trials, std::uint64_t most_trials) const {
    return next_tagged_word(tags_, data, p, end, trials, most_trials);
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
  // the plans are: most words are none.
  static constexpr std::uint8_t kMostCounted = kTagAsked - 1;
  TagTable tags_;
  // Where each tag's plans begin in `plans_`, by tag up to the greatest
  // one, and one past it where they end.
  std::vector<std::uint32_t> first_plan_;
  std::vector<Plan> plans_;
  std::vector<TrialStep> steps_;
};

class TrialDecoder {
 public:
  explicit TrialDecoder(const WalkerLimits& limits) : limits_(limits) {}

  // Steps over the fields of a class from `s`, the bytes held after a tag
  // word. With `end_known`, the scan has `available` bytes there and `s`
  // holds at least as many of them as a trial may read; without, the
  // scan's end is not known yet and may lie anywhere past `s`. Every answer
  // but OutOfBytes is then the one the whole stream gives.
  Trial run(std::span<const TrialStep> steps, std::span<const std::uint8_t> s, bool end_known,
            std::uint64_t available) {
    // The score is that of the last three fields alone: only theirs are
    // kept, where each step pushed one for a trial that had no use for the
    // rest.
    tried_ = steps.size();
    const std::size_t kept_from = tried_ < kScored ? 0 : tried_ - kScored;
    const std::uint64_t cap = limits_.max_per_record_decode_bytes;
    // The most a trial may read, and of that what is held: the same where
    // the end is known.
    const std::uint64_t n = end_known ? std::min(available, cap) : cap;
    const std::uint64_t held = std::min<std::uint64_t>(n, s.size());
    // Whether `n` is what the trial may read: held as far as the window
    // goes, the stream goes on at least that far.
    const bool n_known = end_known || held == cap;
    const std::uint8_t* const window = s.data();
    // Whether what ends at `e` is held, and what it is when not: past what
    // the trial may read, or not held yet (never where `n` is known).
    const auto fits = [&](std::uint64_t e) { return e <= held; };
    const auto beyond = [&](std::uint64_t e) { return e > n ? Trial::Short : Trial::OutOfBytes; };
    std::uint64_t i = 0;
    for (std::size_t j = 0; j < steps.size(); ++j) {
      const TrialStep& step = steps[j];
      switch (step.step) {
        case Step::Untyped: return Trial::Mismatch;
        case Step::IdPair:
          if (!fits(i + 8)) return beyond(i + 8);
          if (j >= kept_from)
            last_[j - kept_from] = {static_cast<std::int32_t>(load_u32le(window + i)),
                                    static_cast<std::int32_t>(load_u32le(window + i + 4))};
          i += 8;
          continue;
        case Step::Pointer:
          if (!fits(i + 8)) return beyond(i + 8);
          i += 8;
          break;
        case Step::Counted: {
          // Count, 6g bytes, the count again, 6g bytes.
          if (!fits(i + 4)) return beyond(i + 4);
          const std::uint64_t g = load_u32le(window + i);
          if (g > limits_.max_counted_items) return Trial::Mismatch;
          if (!fits(i + 6 * g + 8)) return beyond(i + 6 * g + 8);
          if (load_u32le(window + i + 6 * g + 4) != g) return Trial::Mismatch;
          if (!fits(i + 12 * g + 8)) return beyond(i + 12 * g + 8);
          i += 12 * g + 8;
          break;
        }
        case Step::Fixed:
          // A step that does not move on is taken as one that does not fit.
          if (step.size == 0) return Trial::Short;
          if (!fits(i + step.size)) return beyond(i + step.size);
          i += step.size;
          break;
        case Step::Text:
        case Step::List: {
          // A length word and that many items, none of them read.
          if (!fits(i + 4)) return beyond(i + 4);
          const std::uint64_t size = step.step == Step::Text ? 2 : step.size;
          const std::uint64_t k = load_u32le(window + i);
          if (!fits(i + 4 + k * size)) return beyond(i + 4 + k * size);
          i += 4 + k * size;
          break;
        }
        case Step::CountOnly:
          if (!fits(i + 4)) return beyond(i + 4);
          i += 4;
          break;
        case Step::FourOrLess:
          // Four bytes, or what is left of the window when fewer: at least
          // one, which must be held; where the end is not known, all four.
          if (!fits(i + 1)) return beyond(i + 1);
          if (fits(i + 4)) {
            i += 4;
          } else if (n_known) {
            i = n;
          } else {
            return Trial::OutOfBytes;
          }
          break;
        case Step::Rest:
          // The rest of the window, which must be known.
          if (!fits(i + 1)) return beyond(i + 1);
          if (!n_known) return Trial::OutOfBytes;
          i = n;
          break;
      }
      if (j >= kept_from) last_[j - kept_from] = {-1, -1};
    }
    return Trial::Success;
  }

  // The last fields' pairs of a trial that succeeded: as many as it had
  // fields, up to the three a score is made of (fewer make none).
  std::span<const std::pair<std::int32_t, std::int32_t>> pairs() const {
    return std::span(last_).first(std::min(tried_, kScored));
  }

 private:
  static constexpr std::size_t kScored = 3;
  const WalkerLimits& limits_;
  std::array<std::pair<std::int32_t, std::int32_t>, kScored> last_{};
  std::size_t tried_ = 0;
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

namespace {

// Inlined into the walk, which scores every trial that succeeds.
[[gnu::always_inline]] inline std::optional<std::int64_t> score_of(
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

}  // namespace

std::optional<std::int64_t> score_walk_trial(
    std::span<const std::pair<std::int32_t, std::int32_t>> pairs) {
  return score_of(pairs);
}

namespace {

// The bytes of a stream held whole.
class WholeBytes {
 public:
  static constexpr bool kInPieces = false;
  explicit WholeBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint64_t base() const { return 0; }
  std::uint64_t end() const { return bytes_.size(); }
  bool finished() const { return true; }
  void grow(std::uint64_t) {}

 private:
  std::span<const std::uint8_t> bytes_;
};

// The bytes of a stream read in pieces, from `base()` up to `end()`: those
// before the walk's offset go as each piece is added, so that what is held
// is a piece beside what a trial or a decode at the offset reads ahead.
class PieceBytes {
 public:
  static constexpr bool kInPieces = true;
  explicit PieceBytes(WalkPieces& pieces) : pieces_(pieces) {}
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint64_t base() const { return base_; }
  std::uint64_t end() const { return base_ + bytes_.size(); }
  // Whether the stream is over: it ends at `end()`.
  bool finished() const { return finished_; }
  // Drops the bytes before `keep_from` and adds the next piece, or finds
  // that there is none.
  void grow(std::uint64_t keep_from) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(keep_from - base_));
    base_ = keep_from;
    const std::size_t before = bytes_.size();
    if (!finished_ && (!pieces_.append_next(bytes_) || bytes_.size() == before)) finished_ = true;
  }

 private:
  WalkPieces& pieces_;
  UninitBytes bytes_;
  std::uint64_t base_ = 0;
  bool finished_ = false;
};

// The walk over either. Where the stream ends is known over bytes held
// whole and, in pieces, only once they have come: what depends on it is
// asked only once it is known. A trial reads as far as its fields reach,
// bounded by the record decode window, and is run again with more bytes
// until its answer is that of the whole stream. Which limit the walk
// reports is settled at the end: a trial cut short by the window (not by
// the scan's end) is the first limit met only if it comes first, and the
// first trial cut short is the one that tells, since those after it have
// less of the stream after them.
// Over a stream in pieces, each candidate is shown to `seen` as it is
// found, while its bytes are held.
template <class Bytes>
WalkResult walk_bytes(const FormatsSchema& schema, Bytes& w, std::int64_t min_score,
                      const WalkerLimits& limits, CandidateSeen seen, void* context) {
  const TrialPlans plans(schema.classes, min_score, limits);
  const std::uint64_t scan_cap = limits.max_scan_bytes;
  const std::uint64_t window_cap = limits.max_per_record_decode_bytes;
  // The scan's end is the stream's, or its cap where the stream goes on
  // past it: known once either is held.
  const auto scan_end_known = [&] { return w.finished() || w.end() > scan_cap; };

  WalkResult result;
  // The candidate list never outgrows max_candidates, whichever limit was
  // reported first: a hostile stream could otherwise grow it to one entry
  // per trial.
  const auto candidate_cap = limits.max_candidates;
  WalkLimit stopped = WalkLimit::None;  // candidates or trials
  std::optional<std::uint64_t> first_short;

  TrialDecoder trial(limits);
  bool done = plans.empty();
  std::uint64_t p = 0;
  while (!done) {
    // Every even offset whose word and two bytes after it lie within the
    // scan, of those held.
    const std::uint64_t held_end = std::min(w.end(), scan_cap);
    const std::uint64_t limit = held_end < 3 ? 0 : held_end - 3;
    if (p < limit)
      p = w.base() + plans.next_tagged(w.data(), p - w.base(), limit - w.base(), result.trials,
                                       limits.max_trial_offsets);
    if (p >= limit) {
      if (scan_end_known()) break;
      w.grow(p);
      continue;
    }
    const std::uint16_t word = load_u16le(w.data() + (p - w.base()));
    for (const TrialPlans::Plan& plan : plans.of_tag(word)) {
      if (result.trials >= limits.max_trial_offsets) {
        stopped = WalkLimit::TrialOffsets;
        done = true;
        break;
      }
      ++result.trials;
      // Most classes tried at a word cannot score at all: their trial
      // counts, but it can only matter as the first trial cut short, and
      // only if the window may cut it short where the stream goes on past
      // the window; not once a trial was cut short or the scan's cap met.
      if (!plan.scores) {
        if (plan.reach_bounded || first_short || w.end() > scan_cap) continue;
        if (scan_end_known() && std::min(w.end(), scan_cap) - (p + 2) <= window_cap) continue;
      }
      Trial outcome = Trial::OutOfBytes;
      for (;;) {
        const bool end_known = scan_end_known();
        const std::uint64_t stop = std::min(w.end(), scan_cap);
        const std::span<const std::uint8_t> after_tag(w.data() + (p + 2 - w.base()),
                                                      static_cast<std::size_t>(stop - (p + 2)));
        outcome = trial.run(plans.steps(plan), after_tag, end_known, stop - (p + 2));
        if (outcome != Trial::OutOfBytes) break;
        w.grow(p);
      }
      if (outcome == Trial::Short) {
        if (!first_short) first_short = p;
        continue;
      }
      if (outcome != Trial::Success) continue;
      const auto score = score_of(trial.pairs());
      if (!score || *score < min_score) continue;
      const SchemaClass& c = *plan.c;
      result.candidates.push_back({c.name, p + 2, *score, *c.tag});
      if constexpr (Bytes::kInPieces) {
        // A decode reads past the scan's end, as far as its window goes.
        const std::uint64_t from = p + 2;
        for (;;) {
          const std::uint64_t have = w.end() - from > window_cap ? from + window_cap : w.end();
          const bool whole = w.finished() || have - from == window_cap;
          const std::span<const std::uint8_t> window(w.data() + (from - w.base()),
                                                     static_cast<std::size_t>(have - from));
          if (seen(context, {result.candidates.back(), c, window, whole}) || whole) break;
          w.grow(p);
        }
      }
      if (result.candidates.size() >= candidate_cap) {
        stopped = WalkLimit::Candidates;
        done = true;
        break;
      }
    }
    p += 2;
  }
  while (!scan_end_known()) w.grow(w.end());
  const std::uint64_t m = std::min(w.end(), scan_cap);
  result.scanned_bytes = m;
  if (w.end() > scan_cap) {
    result.stopped_by = WalkLimit::ScanBytes;
  } else if (first_short && m - (*first_short + 2) > window_cap) {
    result.stopped_by = WalkLimit::RecordDecodeBytes;
  } else {
    result.stopped_by = stopped;
  }
  std::stable_sort(
      result.candidates.begin(), result.candidates.end(),
      [](const WalkCandidate& a, const WalkCandidate& b) { return a.score > b.score; });
  return result;
}

}  // namespace

WalkResult walk_schema_candidates(const FormatsSchema& schema, std::span<const std::uint8_t> bytes,
                                  std::int64_t min_score, const WalkerLimits& limits) {
  WholeBytes whole(bytes);
  return walk_bytes(schema, whole, min_score, limits, nullptr, nullptr);
}

WalkResult walk_schema_candidates_in_pieces(const FormatsSchema& schema, WalkPieces& pieces,
                                            std::int64_t min_score, const WalkerLimits& limits,
                                            CandidateSeen seen, void* context) {
  PieceBytes held(pieces);
  return walk_bytes(schema, held, min_score, limits, seen, context);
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

namespace quelmar {

std::optional<SchemaRecord> decode_found_candidate(const FoundCandidate& found,
                                                   const SchemaClass& c) {
  const std::span<const std::uint8_t> window = found.window;
  SchemaRecord record;
  record.class_name = c.name;
  record.fields.reserve(c.fields.size());
  std::uint64_t o = 0;
  for (const SchemaField& field : c.fields) {
    if (!field.type) {
      record.fields.emplace_back(field.name, WalkerValue{WalkerRaw{}});
      continue;
    }
    const std::uint64_t at = o;
    record.fields.emplace_back(field.name, decode_walker_value(window, o, *field.type));
    // A value that does not fit is the rest of the bytes as they stand,
    // and one that fits only just might not be all: either would be
    // another value over more of the stream.
    if (found.whole) continue;
    const auto* raw = std::get_if<WalkerRaw>(&record.fields.back().second.value);
    if (o >= window.size() || (raw != nullptr && at + raw->bytes.size() >= window.size()))
      return std::nullopt;
  }
  record.start = found.candidate.offset;
  record.end = found.candidate.offset + o;
  return record;
}

}  // namespace quelmar
