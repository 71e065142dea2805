#include "src/model/save/rewritten_framing_check.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/frame_layout.hpp"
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

std::expected<void, std::string> check_rebuilt_frame(const std::string& name, const StreamLayout& w,
                                                     const StreamLayout& b, std::size_t k) {
  const quelmar::PartitionFrame& now = w.frames[k];
  const quelmar::PartitionFrame& was = b.frames[k];
  const FrameFacts& now_facts = w.facts[k];
  const FrameFacts& was_facts = b.facts[k];
  if (now.frame_kind != was.frame_kind || now.frame_extra != was.frame_extra)
    return std::unexpected(refused(name, tr_format("изменён заголовок кадра {0}", k)));
  if (now.records_len != expected_length_word(was, was_facts, now_facts))
    return std::unexpected(refused(name, tr_format("длина записей кадра {0} не та", k)));
  const Span now_stored = stored_of(w, now), was_stored = stored_of(b, was);
  // The writer keeps the opened frame's gzip header (time stamp, extra
  // flags and system byte included): the gzip CRC does not cover these
  // bytes, so nothing else would see them change.
  if (now_stored.size() < kGzipHeaderBytes || was_stored.size() < kGzipHeaderBytes ||
      !equal(now_stored.first(kGzipHeaderBytes), was_stored.first(kGzipHeaderBytes)))
    return std::unexpected(refused(name, tr_format("изменён заголовок gzip кадра {0}", k)));
  const bool trailer = has_trailer(was_stored);
  if (has_trailer(now_stored) != trailer)
    return std::unexpected(refused(name, tr_format("изменено окончание кадра {0}", k)));
  if (trailer) {
    // The trailer's tags stay; its middle word repeats the stored length
    // (which is_frame_trailer has checked).
    const Span a = now_stored.last(quelmar::kFrameTrailerBytes);
    const Span c = was_stored.last(quelmar::kFrameTrailerBytes);
    if (!equal(a.first(2), c.first(2)) || !equal(a.last(2), c.last(2)))
      return std::unexpected(refused(name, tr_format("изменено окончание кадра {0}", k)));
  }
  // A frame written anew whose records inflate to what they were is a
  // write nothing asked for.
  if (now_facts.inflated_digest == was_facts.inflated_digest)
    return std::unexpected(refused(name, tr_format("кадр {0} переписан без изменений", k)));
  return {};
}

// A count word the records define: at `at` in a gap, it moves by `delta`.
struct CountWord {
  std::uint64_t at = 0;
  std::int64_t delta = 0;
};

std::int64_t records_moved(const StreamLayout& w, const StreamLayout& b, std::size_t k) {
  return static_cast<std::int64_t>(w.facts[k].records) -
         static_cast<std::int64_t>(b.facts[k].records);
}

// The count words in the gap before frame `k` (of the same length in both
// streams): the frame's own record count, last before its header; and where
// a group of header (plain) frames starts, the group's count of header
// records, in the stream header for the first group and 30 bytes before
// the group's first header otherwise.
std::vector<CountWord> count_words(const StreamLayout& w, const StreamLayout& b, std::size_t k,
                                   std::uint64_t gap_len) {
  std::vector<CountWord> words;
  if (k < w.frames.size() && gap_len >= kCountWordBefore)
    words.push_back({gap_len - kCountWordBefore, records_moved(w, b, k)});
  for (std::size_t g = k; g < w.frames.size(); ++g) {
    const bool group_start = w.frames[g].frame_kind == quelmar::kPlainFrameKind &&
                             (g == 0 || w.frames[g - 1].frame_kind != quelmar::kPlainFrameKind);
    if (!group_start) continue;
    const bool first_group =
        std::none_of(w.frames.begin(), w.frames.begin() + g,
                     [](const auto& f) { return f.frame_kind == quelmar::kPlainFrameKind; });
    // Only the gap that holds the word: the stream header for the first
    // group, the gap before its first frame for the others.
    if (first_group ? k != 0 : g != k) continue;
    std::int64_t delta = 0;
    for (std::size_t f = g;
         f < w.frames.size() && w.frames[f].frame_kind == quelmar::kPlainFrameKind; ++f)
      delta += records_moved(w, b, f);
    const std::uint64_t at = first_group ? kElementCountOffset : gap_len - kGroupCountBefore;
    if (first_group ? gap_len >= kElementCountOffset + 4 : gap_len >= kGroupCountBefore)
      words.push_back({at, delta});
    if (first_group) break;
  }
  return words;
}

// The bytes before frame `k` are those of the opened stream, but for the
// count words where the records they count changed in number.
std::expected<void, std::string> check_gap(const std::string& name, const StreamLayout& w,
                                           const StreamLayout& b, std::size_t k) {
  const Span now = gap_before(w, k), was = gap_before(b, k);
  const auto fault = [&] {
    return std::unexpected(refused(name, k == 0 ? std::string(tr("изменён заголовок раздела"))
                                                : tr_format("изменены байты перед кадром {0}", k)));
  };
  if (now.size() != was.size()) return fault();
  if (equal(now, was)) return {};
  std::vector<bool> counted(now.size(), false);
  for (const CountWord& word : count_words(w, b, k, now.size())) {
    const std::int64_t moved =
        static_cast<std::int64_t>(quelmar::load_u32le(now.data() + word.at)) -
        static_cast<std::int64_t>(quelmar::load_u32le(was.data() + word.at));
    if (moved != word.delta) return fault();
    std::fill_n(counted.begin() + static_cast<std::ptrdiff_t>(word.at), 4, true);
  }
  for (std::size_t i = 0; i < now.size(); ++i)
    if (!counted[i] && now[i] != was[i]) return fault();
  return {};
}

}  // namespace

std::expected<void, std::string> check_rewritten_framing(const std::string& name,
                                                         const StreamLayout& written,
                                                         const StreamLayout& before) {
  // The writer rebuilds frames in place and never adds or drops one.
  if (written.frames.size() != before.frames.size() ||
      written.facts.size() != written.frames.size() || before.facts.size() != before.frames.size())
    return std::unexpected(refused(name, tr("изменилось число кадров")));
  for (std::size_t k = 0; k <= written.frames.size(); ++k) {
    if (auto gap = check_gap(name, written, before, k); !gap) return gap;
    if (k == written.frames.size()) break;
    const quelmar::PartitionFrame& now = written.frames[k];
    const quelmar::PartitionFrame& was = before.frames[k];
    if (equal(stored_of(written, now), stored_of(before, was))) {
      // Frames move when one before them changed length: their words stay.
      const Span header_now =
          Span(written.payload).subspan(now.header_offset, quelmar::kFrameHeaderBytes);
      const Span header_was =
          Span(before.payload).subspan(was.header_offset, quelmar::kFrameHeaderBytes);
      if (!equal(header_now, header_was))
        return std::unexpected(refused(name, tr_format("изменён заголовок кадра {0}", k)));
      continue;
    }
    if (auto rebuilt = check_rebuilt_frame(name, written, before, k); !rebuilt) return rebuilt;
  }
  return {};
}

}  // namespace dorvek
