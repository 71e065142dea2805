#include "src/model/save/rewritten_framing_check.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <span>
#include <string_view>

#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/writeback/frame_split.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

using Span = std::span<const std::uint8_t>;

constexpr std::uint64_t kGzipHeaderBytes = 10;
// The frame's record count is the last word before its header.
constexpr std::uint64_t kCountWordBefore = 4;
// The partition's count of the header records of its first group of runs,
// in the stream header, and of every later group, before its first frame.
constexpr std::uint64_t kElementCountOffset = 14;
constexpr std::uint64_t kGroupCountBefore = 30;

std::string refused(const std::string& stream, std::string_view what) {
  return tr_format("Раздел {0} после записи не читается: {1}. Файл не записан.", stream, what);
}

std::uint64_t frame_end(const quelmar::PartitionFrame& f) { return f.member_offset + f.stored_len; }

Span stored_of(const StreamLayout& s, const quelmar::PartitionFrame& f) {
  return Span(s.payload).subspan(f.member_offset, f.stored_len);
}

bool equal(Span a, Span b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

bool has_trailer(Span stored) {
  if (stored.size() < quelmar::kFrameTrailerBytes) return false;
  return quelmar::is_frame_trailer(stored.last<quelmar::kFrameTrailerBytes>(), stored.size());
}

// The bytes before frame `k` (after the frame before it, or from the start
// of the stream), and after the last frame for k == frames.size().
Span gap_before(const StreamLayout& s, std::size_t k) {
  const std::uint64_t from = k == 0 ? 0 : frame_end(s.frames[k - 1]);
  const std::uint64_t to = k < s.frames.size() ? s.frames[k].header_offset : s.payload.size();
  return Span(s.payload).subspan(from, to - from);
}

// The length word the rebuilt frame must carry: by the definition the
// opened frame's word follows, else the opened word itself.
std::uint64_t expected_length_word(const quelmar::PartitionFrame& was, const FrameFacts& was_facts,
                                   const FrameFacts& now_facts) {
  if (!was_facts.length_word) return was.records_len;
  return *was_facts.length_word == quelmar::LengthWord::BodyBytes ? now_facts.body_bytes
                                                                  : now_facts.record_bytes;
}

// The two words before a frame from 2018 on: its continuation word and the
// records whose header starts in it, the end record counted.
std::uint32_t continuation_of(const FrameFacts& f) {
  return quelmar::continuation_word(f.starts_inside, f.ends_inside);
}
std::uint64_t counted_records(const FrameFacts& f) { return f.records + (f.holds_end ? 1 : 0); }

bool is_continuation(std::uint32_t word) {
  return word >= quelmar::kContinuationBase && word <= quelmar::continuation_word(true, true);
}

// What a rebuilt frame (or a frame cut off one) keeps of the opened frame
// `was`: its header words but the length word, its gzip header and its
// trailer's tags; its length word is the one its records define.
std::expected<void, std::string> check_frame_like(const std::string& name, const StreamLayout& w,
                                                  const StreamLayout& b, std::size_t j,
                                                  std::size_t k) {
  const quelmar::PartitionFrame& now = w.frames[j];
  const quelmar::PartitionFrame& was = b.frames[k];
  const FrameFacts& now_facts = w.facts[j];
  const FrameFacts& was_facts = b.facts[k];
  if (now.frame_kind != was.frame_kind || now.frame_extra != was.frame_extra)
    return std::unexpected(refused(name, tr_format("изменён заголовок кадра {0}", j)));
  if (now.records_len != expected_length_word(was, was_facts, now_facts))
    return std::unexpected(refused(name, tr_format("длина записей кадра {0} не та", j)));
  const Span now_stored = stored_of(w, now), was_stored = stored_of(b, was);
  // The writer keeps the opened frame's gzip header (time stamp, extra
  // flags and system byte included): the gzip CRC does not cover these
  // bytes, so nothing else would see them change.
  if (now_stored.size() < kGzipHeaderBytes || was_stored.size() < kGzipHeaderBytes ||
      !equal(now_stored.first(kGzipHeaderBytes), was_stored.first(kGzipHeaderBytes)))
    return std::unexpected(refused(name, tr_format("изменён заголовок gzip кадра {0}", j)));
  const bool trailer = has_trailer(was_stored);
  if (has_trailer(now_stored) != trailer)
    return std::unexpected(refused(name, tr_format("изменено окончание кадра {0}", j)));
  if (trailer) {
    // The trailer's tags stay; its middle word repeats the stored length
    // (which is_frame_trailer has checked).
    const Span a = now_stored.last(quelmar::kFrameTrailerBytes);
    const Span c = was_stored.last(quelmar::kFrameTrailerBytes);
    if (!equal(a.first(2), c.first(2)) || !equal(a.last(2), c.last(2)))
      return std::unexpected(refused(name, tr_format("изменено окончание кадра {0}", j)));
  }
  return {};
}

std::expected<void, std::string> check_rebuilt_frame(const std::string& name, const StreamLayout& w,
                                                     const StreamLayout& b, std::size_t j,
                                                     std::size_t k) {
  if (auto like = check_frame_like(name, w, b, j, k); !like) return like;
  // A frame written anew whose records inflate to what they were is a
  // write nothing asked for.
  if (w.facts[j].inflated_digest == b.facts[k].inflated_digest)
    return std::unexpected(refused(name, tr_format("кадр {0} переписан без изменений", j)));
  return {};
}

// A count word the records define: at `at` in a gap, it moves by `delta`.
struct CountWord {
  std::uint64_t at = 0;
  std::int64_t delta = 0;
};

// Per group of header (plain) frames, in stream order: the first frame of
// each group and the records its frames hold.
struct PlainGroups {
  std::vector<std::size_t> firsts;
  std::vector<std::int64_t> records;
};

PlainGroups plain_groups(const StreamLayout& s) {
  PlainGroups out;
  for (std::size_t f = 0; f < s.frames.size(); ++f) {
    if (s.frames[f].frame_kind != quelmar::kPlainFrameKind) continue;
    if (f == 0 || s.frames[f - 1].frame_kind != quelmar::kPlainFrameKind) {
      out.firsts.push_back(f);
      out.records.push_back(0);
    }
    out.records.back() += static_cast<std::int64_t>(s.facts[f].records);
  }
  return out;
}

struct Alignment {
  const std::string& name;
  const StreamLayout& w;
  const StreamLayout& b;
  PlainGroups w_groups;
  PlainGroups b_groups;

  // The count words in the gap before written frame `j` (opened frame `k`):
  // the frame's own record count, last before its header; and the count of
  // header records of a group of plain frames, in the stream header for the
  // first group and 30 bytes before the first header of every later one.
  std::vector<CountWord> count_words(std::size_t j, std::size_t k, std::uint64_t gap_len) const {
    std::vector<CountWord> words;
    if (j < w.frames.size() && k < b.frames.size() && gap_len >= kCountWordBefore)
      words.push_back(
          {gap_len - kCountWordBefore, static_cast<std::int64_t>(counted_records(w.facts[j])) -
                                           static_cast<std::int64_t>(counted_records(b.facts[k]))});
    if (w_groups.firsts.size() != b_groups.firsts.size()) return words;
    for (std::size_t g = 0; g < w_groups.firsts.size(); ++g) {
      // Only the gap that holds the word: the stream header for the first
      // group, the gap before its first frame for the others.
      if (g == 0 ? j != 0 : w_groups.firsts[g] != j) continue;
      const std::int64_t delta = w_groups.records[g] - b_groups.records[g];
      if (g == 0 ? gap_len >= kElementCountOffset + 4 : gap_len >= kGroupCountBefore)
        words.push_back({g == 0 ? kElementCountOffset : gap_len - kGroupCountBefore, delta});
    }
    return words;
  }

  // The bytes before written frame `j` are those before opened frame `k`,
  // but for the count words where the records they count changed in
  // number, and the continuation word of a frame that follows the rule.
  std::expected<void, std::string> check_gap(std::size_t j, std::size_t k) const {
    const Span now = gap_before(w, j), was = gap_before(b, k);
    const auto fault = [&] {
      return std::unexpected(refused(name, j == 0
                                               ? std::string(tr("изменён заголовок раздела"))
                                               : tr_format("изменены байты перед кадром {0}", j)));
    };
    if (now.size() != was.size()) return fault();
    if (equal(now, was)) return {};
    std::vector<bool> counted(now.size(), false);
    for (const CountWord& word : count_words(j, k, now.size())) {
      const std::int64_t moved =
          static_cast<std::int64_t>(quelmar::load_u32le(now.data() + word.at)) -
          static_cast<std::int64_t>(quelmar::load_u32le(was.data() + word.at));
      if (moved != word.delta) return fault();
      std::fill_n(counted.begin() + static_cast<std::ptrdiff_t>(word.at), 4, true);
    }
    if (j < w.frames.size() && now.size() >= 8) {
      const std::uint64_t at = now.size() - 8;
      const std::uint32_t before = quelmar::load_u32le(was.data() + at);
      const std::uint32_t after = quelmar::load_u32le(now.data() + at);
      if (before != after && is_continuation(before) && continuation_of(b.facts[k]) == before) {
        if (after != continuation_of(w.facts[j])) return fault();
        std::fill_n(counted.begin() + static_cast<std::ptrdiff_t>(at), 4, true);
      }
    }
    for (std::size_t i = 0; i < now.size(); ++i)
      if (!counted[i] && now[i] != was[i]) return fault();
    return {};
  }

  // A written frame cut off opened frame `k`: of its kind and framing, after
  // just the two words the rule gives it.
  std::expected<void, std::string> check_piece(std::size_t j, std::size_t k) const {
    const Span gap = gap_before(w, j);
    if (gap.size() != 8 || quelmar::load_u32le(gap.data()) != continuation_of(w.facts[j]) ||
        quelmar::load_u32le(gap.data() + 4) != counted_records(w.facts[j]))
      return std::unexpected(refused(name, tr_format("изменены байты перед кадром {0}", j)));
    return check_frame_like(name, w, b, j, k);
  }

  // Written frame `j` is opened frame `k`, kept or rebuilt.
  std::expected<void, std::string> check_frame(std::size_t j, std::size_t k) const {
    if (auto gap = check_gap(j, k); !gap) return gap;
    const quelmar::PartitionFrame& now = w.frames[j];
    const quelmar::PartitionFrame& was = b.frames[k];
    if (equal(stored_of(w, now), stored_of(b, was))) {
      // Frames move when one before them changed length: their words stay.
      const Span header_now =
          Span(w.payload).subspan(now.header_offset, quelmar::kFrameHeaderBytes);
      const Span header_was =
          Span(b.payload).subspan(was.header_offset, quelmar::kFrameHeaderBytes);
      if (!equal(header_now, header_was))
        return std::unexpected(refused(name, tr_format("изменён заголовок кадра {0}", j)));
      return {};
    }
    return check_rebuilt_frame(name, w, b, j, k);
  }
};

}  // namespace

std::expected<void, std::string> check_rewritten_framing(const std::string& name,
                                                         const StreamLayout& written,
                                                         const StreamLayout& before) {
  // The writer rebuilds frames in place and adds frames only behind a
  // rebuilt one it cuts; it never drops one.
  if (written.frames.size() < before.frames.size() ||
      written.facts.size() != written.frames.size() || before.facts.size() != before.frames.size())
    return std::unexpected(refused(name, tr("изменилось число кадров")));
  const Alignment a{name, written, before, plain_groups(written), plain_groups(before)};
  const std::size_t extra = written.frames.size() - before.frames.size();
  if (extra == 0) {
    for (std::size_t k = 0; k < before.frames.size(); ++k)
      if (auto frame = a.check_frame(k, k); !frame) return frame;
    return a.check_gap(before.frames.size(), before.frames.size());
  }
  // Opened frame k is written frame k + (frames cut off the frames before
  // it); which rebuilt frames were cut is found by trying, the fewest
  // pieces first. `failed` keeps the (written, opened) pairs that led
  // nowhere, so no pair is tried twice.
  std::set<std::pair<std::size_t, std::size_t>> failed;
  std::expected<void, std::string> first_fault{};
  const std::function<bool(std::size_t, std::size_t)> align = [&](std::size_t j,
                                                                  std::size_t k) -> bool {
    if (k == before.frames.size()) {
      if (j != written.frames.size()) return false;
      auto tail = a.check_gap(j, k);
      if (!tail && first_fault) first_fault = tail;
      return tail.has_value();
    }
    if (failed.contains({j, k})) return false;
    if (auto frame = a.check_frame(j, k); !frame) {
      if (first_fault) first_fault = frame;
      failed.insert({j, k});
      return false;
    }
    const bool rebuilt =
        !equal(stored_of(written, written.frames[j]), stored_of(before, before.frames[k]));
    const std::size_t left = extra - (j - k);
    for (std::size_t pieces = 0; pieces <= (rebuilt ? left : 0); ++pieces) {
      if (pieces > 0) {
        if (auto piece = a.check_piece(j + pieces, k); !piece) {
          if (first_fault) first_fault = piece;
          break;
        }
      }
      if (align(j + pieces + 1, k + 1)) return true;
    }
    failed.insert({j, k});
    return false;
  };
  if (align(0, 0)) return {};
  if (!first_fault) return first_fault;
  return std::unexpected(refused(name, tr("изменилось число кадров")));
}

}  // namespace dorvek
