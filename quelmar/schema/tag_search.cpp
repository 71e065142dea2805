#include "quelmar/schema/tag_search.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

// Counts the groups of four words from `p` below `end` (each wholly below
// it) while they hold no tag or only tags of counted classes whose count
// leaves `trials` below `most_trials`; false at the first group that does
// not, `p` at it. The entries are summed, not tested one by one: a sum
// below kTagAsked holds no tag that is tried (four counted entries that
// pass it are asked one by one, which counts the same).
[[gnu::always_inline]] inline bool count_groups(const std::uint8_t* entries,
                                                const std::uint8_t* data, std::uint64_t& p,
                                                std::uint64_t end, std::uint64_t& trials,
                                                std::uint64_t most_trials) {
  const auto entry = [&](std::uint64_t at) -> unsigned { return entries[load_u16le(data + at)]; };
  for (; p + 6 < end; p += 8) {
    const unsigned sum = entry(p) + entry(p + 2) + entry(p + 4) + entry(p + 6);
    if (sum == 0) continue;
    if (sum >= kTagAsked || trials >= most_trials || most_trials - trials <= sum) return false;
    trials += sum;
  }
  return true;
}

std::uint64_t tagged_from(const std::uint8_t* entries, const std::uint8_t* data, std::uint64_t p,
                          std::uint64_t end) {
  for (; p < end; p += 2)
    if (entries[load_u16le(data + p)] != 0) return p;
  return p;
}

}  // namespace

std::uint64_t next_tagged_word_by_4(const TagTable& table, const std::uint8_t* data,
                                    std::uint64_t p, std::uint64_t end, std::uint64_t& trials,
                                    std::uint64_t most_trials) {
  count_groups(table.entries(), data, p, end, trials, most_trials);
  return tagged_from(table.entries(), data, p, end);
}

#if defined(__x86_64__)
// Sixteen words are first asked whether any lies within the range of the
// tags (a real schema's lie below 512), and only a block where one does
// goes on to the table: most of a stream's blocks that are not text (and of
// text stored at odd offsets) hold none.
[[gnu::target("avx2")]] std::uint64_t next_tagged_word_by_16(const TagTable& table,
                                                             const std::uint8_t* data,
                                                             std::uint64_t p, std::uint64_t end,
                                                             std::uint64_t& trials,
                                                             std::uint64_t most_trials) {
  if (!table.any()) return next_tagged_word_by_4(table, data, p, end, trials, most_trials);
  const __m256i lowest = _mm256_set1_epi16(static_cast<short>(table.lowest()));
  const __m256i span = _mm256_set1_epi16(static_cast<short>(table.highest() - table.lowest()));
  const std::uint8_t* const entries = table.entries();
  while (p + 6 < end) {
    // The block's last word, at p + 30, lies below `end`.
    for (; p + 30 < end; p += 32) {
      const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
      const __m256i above = _mm256_sub_epi16(words, lowest);
      const __m256i within = _mm256_cmpeq_epi16(_mm256_max_epu16(above, span), span);
      if (!_mm256_testz_si256(within, within)) break;
    }
    // A block of text holds tags at every few words, nearly all of them
    // only counted: its sixteen entries are summed at once, and only a block
    // the sum cannot count whole goes by fours. (Below kTagAsked, and with
    // the count left below the limit, each four of it would be counted.)
    if (p + 30 < end) {
      unsigned sum = 0;
      for (std::uint64_t k = 0; k < 32; k += 2) sum += entries[load_u16le(data + p + k)];
      if (sum < kTagAsked && trials < most_trials && most_trials - trials > sum) {
        trials += sum;
        p += 32;
        continue;
      }
    }
    if (!count_groups(entries, data, p, std::min(end, p + 32), trials, most_trials)) break;
  }
  return tagged_from(entries, data, p, end);
}

bool wide_tag_search_runs() {
  static const bool runs = __builtin_cpu_supports("avx2");
  return runs;
}
#else
std::uint64_t next_tagged_word_by_16(const TagTable& table, const std::uint8_t* data,
                                     std::uint64_t p, std::uint64_t end, std::uint64_t& trials,
                                     std::uint64_t most_trials) {
  return next_tagged_word_by_4(table, data, p, end, trials, most_trials);
}

bool wide_tag_search_runs() { return false; }
#endif

std::uint64_t next_tagged_word(const TagTable& table, const std::uint8_t* data, std::uint64_t p,
                               std::uint64_t end, std::uint64_t& trials,
                               std::uint64_t most_trials) {
  if (wide_tag_search_runs())
    return next_tagged_word_by_16(table, data, p, end, trials, most_trials);
  return next_tagged_word_by_4(table, data, p, end, trials, most_trials);
}

}  // namespace quelmar
