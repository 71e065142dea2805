// The walk over a stream handed over in pieces against the walk over the
// same stream whole: the same candidates, figures, limit and decoded
// records, whatever the pieces, while it holds only what it reads ahead.

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/schema/schema_walker.hpp"

namespace quelmar {
// Named: the tests of a folder are compiled together.
namespace walk_in_pieces_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream `piece` bytes at a time; the most the walk held at once is
// what its buffer holds when it asks for more.
class Pieces final : public WalkPieces {
 public:
  Pieces(std::span<const std::uint8_t> bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  bool append_next(UninitBytes& out) override {
    most_held_ = std::max(most_held_, out.size());
    if (at_ == bytes_.size()) return false;
    const std::size_t n = std::min(piece_, bytes_.size() - at_);
    out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
  }
  std::size_t most_held() const { return most_held_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
  std::size_t most_held_ = 0;
};

struct Decoded {
  WalkCandidate candidate;
  SchemaRecord record;
};

// Each candidate decoded as its own class from the bytes the walk shows,
// asking for more as the decode says.
struct Shown {
  std::vector<Decoded> decoded;
  std::size_t asked_again = 0;
  static bool seen(void* context, const FoundCandidate& found) {
    auto& shown = *static_cast<Shown*>(context);
    auto record = decode_found_candidate(found, found.tried);
    if (!record) {
      ++shown.asked_again;
      EXPECT_FALSE(found.whole) << "a whole window always decodes";
      return false;
    }
    shown.decoded.push_back({found.candidate, std::move(*record)});
    return true;
  }
};

const SchemaClass& class_named(const FormatsSchema& schema, const WalkCandidate& candidate) {
  return *std::find_if(schema.classes.begin(), schema.classes.end(), [&](const SchemaClass& c) {
    return c.name == candidate.class_name && c.tag == candidate.tag;
  });
}

void put_u16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& b, std::uint32_t v) {
  put_u16(b, static_cast<std::uint16_t>(v));
  put_u16(b, static_cast<std::uint16_t>(v >> 16));
}

SchemaField field(std::string name, std::optional<SchemaType> type) {
  return SchemaField{std::move(name), std::nullopt, std::move(type)};
}

constexpr std::uint16_t kIds = 300, kTexts = 301, kCounted = 302, kShort = 303, kRest = 304,
                        kFour = 305;

// Classes of every kind of step a trial takes: ids alone; a text and a
// list before them (whose lengths reach ahead); a counted array of pairs;
// a field of four bytes or fewer, last or first; an opaque rest; and,
// sharing the text
// class's tag, one that cannot score but whose text can run past the
// window.
FormatsSchema schema() {
  const SchemaType id = SchemaElementRef{};
  const auto make = [](std::string name, std::uint16_t tag,
                       std::vector<std::optional<SchemaType>> types) {
    SchemaClass c;
    c.name = std::move(name);
    c.tag = tag;
    int k = 0;
    for (auto& type : types) c.fields.push_back(field("m_f" + std::to_string(k++), type));
    return c;
  };
  return {{make("Ids", kIds, {SchemaScalar{5, 4}, id, id, id}),
           make("Texts", kTexts, {SchemaUtf16Text{}, SchemaList{7, {}}, id, id, id}),
           make("Counted", kCounted, {SchemaCompound{{}, std::nullopt, 14}, id, id, id}),
           make("Short", kShort, {id, id, SchemaCompound{{}, std::nullopt, 3}}),
           make("Rest", kRest, {id, id, SchemaOpaque{}}),
           make("Four", kFour, {SchemaCompound{{}, std::nullopt, 3}, id, id, id}),
           make("Unscored", kTexts, {SchemaUtf16Text{}, SchemaScalar{5, 4}})},
          {}};
}

// A stream of records of those classes among noise, their lengths mostly
// small, now and then long or absurd; `tail_tags` ends it with bare tags,
// whose trials run into the end.
Bytes stream(std::uint32_t seed, std::size_t size, bool tail_tags) {
  std::mt19937 rng(seed);
  const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  const auto length = [&]() -> std::uint32_t {
    switch (below(8)) {
      case 0: return 3000 + below(60000);  // far ahead, within a wide window
      case 1: return 0x7FFFFFF0u;          // past any window
      default: return below(12);
    }
  };
  Bytes b;
  while (b.size() < size) {
    const std::uint32_t noise = below(24);
    for (std::uint32_t k = 0; k < noise; ++k) b.push_back(static_cast<std::uint8_t>(rng()));
    if (b.size() % 2 != 0) b.push_back(0);
    const auto ids = [&](int n) {
      for (int k = 0; k < n; ++k) {
        put_u32(b, below(4) == 0 ? 7 : 0);
        put_u32(b, 1 + below(200));
      }
    };
    switch (below(7)) {
      case 0:
        put_u16(b, kIds);
        put_u32(b, rng());
        ids(3);
        break;
      case 1: {
        put_u16(b, kTexts);
        const std::uint32_t text = length();
        put_u32(b, text);
        if (text < 100000) b.resize(b.size() + 2 * text, 'a');
        put_u32(b, below(4));
        b.resize(b.size() + 8 * (b.back() & 3), 0);
        ids(3);
        break;
      }
      case 2: {
        put_u16(b, kCounted);
        const std::uint32_t g = below(5);
        put_u32(b, g);
        b.resize(b.size() + 6 * g, 1);
        put_u32(b, below(6) == 0 ? g + 1 : g);
        b.resize(b.size() + 6 * g, 2);
        ids(3);
        break;
      }
      case 3:
        put_u16(b, kShort);
        ids(2);
        put_u32(b, rng());
        break;
      case 4:
        put_u16(b, kRest);
        ids(2);
        break;
      case 5:
        put_u16(b, kFour);
        put_u32(b, rng());
        ids(3);
        break;
      default: break;
    }
  }
  if (tail_tags)
    for (const std::uint16_t tag : {kIds, kTexts, kCounted, kShort, kRest, kFour}) put_u16(b, tag);
  return b;
}

void expect_same_records(const SchemaRecord& a, const SchemaRecord& b, const std::string& where) {
  EXPECT_EQ(a.class_name, b.class_name) << where;
  EXPECT_EQ(a.start, b.start) << where;
  EXPECT_EQ(a.end, b.end) << where;
  EXPECT_TRUE(a.fields == b.fields) << where;
}

TEST(SchemaWalkInPieces, IsTheWalkOverTheWholeStream) {
  const FormatsSchema classes = schema();
  struct Limits {
    const char* what;
    WalkerLimits limits;
  };
  const auto with = [](auto change) {
    WalkerLimits limits;
    change(limits);
    return limits;
  };
  const Limits limit_cases[] = {
      {"the usual limits", WalkerLimits{}},
      {"a window of 300 bytes", with([](WalkerLimits& l) { l.max_per_record_decode_bytes = 300; })},
      {"a window of 30 bytes", with([](WalkerLimits& l) { l.max_per_record_decode_bytes = 30; })},
      {"a scan of 5000 bytes", with([](WalkerLimits& l) { l.max_scan_bytes = 5000; })},
      {"three candidates", with([](WalkerLimits& l) { l.max_candidates = 3; })},
      {"sixty trials", with([](WalkerLimits& l) { l.max_trial_offsets = 60; })},
      {"one counted item", with([](WalkerLimits& l) { l.max_counted_items = 1; })},
  };
  struct Stream {
    std::uint32_t seed;
    std::size_t size;
    bool tail_tags;
  };
  const Stream streams[] = {{1, 20000, false}, {2, 20000, true}, {3, 3000, true}, {4, 9, true}};
  std::size_t candidates = 0, asked_again = 0;
  bool some_window_reported = false;
  for (const Stream& s : streams) {
    const Bytes bytes = stream(s.seed, s.size, s.tail_tags);
    for (const Limits& l : limit_cases) {
      const WalkResult whole = walk_schema_candidates(classes, bytes, 60, l.limits);
      some_window_reported |= whole.stopped_by == WalkLimit::RecordDecodeBytes;
      candidates += whole.candidates.size();
      for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        const std::string where = "seed " + std::to_string(s.seed) + ", " + l.what +
                                  ", pieces of " + std::to_string(piece);
        Pieces pieces(bytes, piece);
        Shown shown;
        const WalkResult walk =
            walk_schema_candidates_in_pieces(classes, pieces, 60, l.limits, &Shown::seen, &shown);
        EXPECT_EQ(walk.candidates, whole.candidates) << where;
        EXPECT_EQ(walk.scanned_bytes, whole.scanned_bytes) << where;
        EXPECT_EQ(walk.trials, whole.trials) << where;
        EXPECT_EQ(walk.stopped_by, whole.stopped_by) << where;
        // Shown in the order found: in the order of the scores once sorted
        // as the walk sorts its candidates.
        std::stable_sort(shown.decoded.begin(), shown.decoded.end(),
                         [](const Decoded& a, const Decoded& b) {
                           return a.candidate.score > b.candidate.score;
                         });
        ASSERT_EQ(shown.decoded.size(), whole.candidates.size()) << where;
        for (std::size_t k = 0; k < shown.decoded.size(); ++k) {
          const WalkCandidate& c = whole.candidates[k];
          expect_same_records(
              shown.decoded[k].record,
              decode_schema_record(bytes, c.offset, class_named(classes, c), l.limits), where);
        }
        asked_again += shown.asked_again;
      }
    }
  }
  // The streams reach what the comparison is for.
  EXPECT_GT(candidates, 100u);
  EXPECT_GT(asked_again, 0u);
  EXPECT_TRUE(some_window_reported);
}

// A trial cut short by the record decode window is reported only where the
// stream goes on past the window; where the stream ends first, it is cut
// short by the end. Judged as the walk over the whole stream judges it,
// though the walk in pieces meets the trial before it knows the end.
TEST(SchemaWalkInPieces, ReportsTheWindowOnlyWhereTheStreamGoesOnPastIt) {
  const FormatsSchema classes = schema();
  constexpr std::uint64_t kWindow = 500;
  struct Case {
    std::size_t after_tag;  // bytes of the stream after the one tag
    WalkLimit stopped_by;
  };
  const Case cases[] = {{kWindow - 1, WalkLimit::None},
                        {kWindow, WalkLimit::None},
                        {kWindow + 1, WalkLimit::RecordDecodeBytes},
                        {kWindow + 2, WalkLimit::RecordDecodeBytes}};
  for (const Case& c : cases) {
    // A text whose length runs past any window, then zeros.
    Bytes bytes;
    put_u16(bytes, kTexts);
    put_u32(bytes, 0x7FFFFFF0u);
    bytes.resize(2 + c.after_tag, 0);
    WalkerLimits limits;
    limits.max_per_record_decode_bytes = kWindow;
    EXPECT_EQ(walk_schema_candidates(classes, bytes, 60, limits).stopped_by, c.stopped_by)
        << c.after_tag;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{64}, std::size_t{4096}}) {
      Pieces pieces(bytes, piece);
      Shown shown;
      EXPECT_EQ(walk_schema_candidates_in_pieces(classes, pieces, 60, limits, &Shown::seen, &shown)
                    .stopped_by,
                c.stopped_by)
          << c.after_tag << ", pieces of " << piece;
    }
  }
}

// A long stream walked in pieces holds a piece or two beside what its
// trials read ahead, not the stream.
TEST(SchemaWalkInPieces, HoldsLittleOfALongStream) {
  const FormatsSchema classes = schema();
  const Bytes bytes = stream(5, 2'000'000, true);
  WalkerLimits limits;
  limits.max_per_record_decode_bytes = 4096;
  Pieces pieces(bytes, 4096);
  Shown shown;
  const WalkResult walk =
      walk_schema_candidates_in_pieces(classes, pieces, 60, limits, &Shown::seen, &shown);
  EXPECT_EQ(walk.candidates, walk_schema_candidates(classes, bytes, 60, limits).candidates);
  EXPECT_FALSE(walk.candidates.empty());
  EXPECT_LT(pieces.most_held(), 16u * 4096);
}

}  // namespace
}  // namespace walk_in_pieces_test
}  // namespace quelmar
