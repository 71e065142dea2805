#pragma once

// The search a schema walk makes at every even offset of a stream for a
// word that is some class's tag. Most words are none, and the tags of the
// classes that are only counted (those that can neither score nor be cut
// short) are counted as they are passed over rather than handed back.

#include <cstdint>
#include <vector>

namespace quelmar {

// What a walk asks of each 16-bit word: 0 where it is no tag, kTagAsked
// where some class of the tag is tried, else the number of its classes that
// are only counted (below kTagAsked).
inline constexpr std::uint8_t kTagAsked = 0x80;

class TagTable {
 public:
  // The entry of `tag`, to be set; an entry set to 0 still counts in the
  // range the search first asks a word for.
  std::uint8_t& at(std::uint16_t tag) {
    lowest_ = tag < lowest_ ? tag : lowest_;
    highest_ = tag > highest_ ? tag : highest_;
    any_ = true;
    return entries_[tag];
  }
  const std::uint8_t* entries() const { return entries_.data(); }
  bool any() const { return any_; }
  std::uint16_t lowest() const { return lowest_; }
  std::uint16_t highest() const { return highest_; }

 private:
  std::vector<std::uint8_t> entries_ = std::vector<std::uint8_t>(std::size_t{1} << 16);
  std::uint16_t lowest_ = UINT16_MAX;
  std::uint16_t highest_ = 0;
  bool any_ = false;
};

// The first even step from `p` below `end` at which the word of `data` has
// an entry, or the first even step at or past `end` where none has. The
// words of every even step below `end` must be readable. Entries of only
// counted classes are counted into `trials` as they are passed over, four
// words at a time, while the count stays below `most_trials`; four words
// that would reach it, or that hold a tag that is tried, are asked one by
// one and the first tag among them is handed back, for the walk to count
// or try in its turn. (Text in a global stream holds such tags at every few
// words: handed back one by one they were most of the walk.)
std::uint64_t next_tagged_word(const TagTable& table, const std::uint8_t* data, std::uint64_t p,
                               std::uint64_t end, std::uint64_t& trials, std::uint64_t most_trials);

// The two forms `next_tagged_word` picks from, the same answers and counts:
// by four words a step, and by sixteen where the processor has AVX2 (only
// to be called where `wide_tag_search_runs()`).
std::uint64_t next_tagged_word_by_4(const TagTable& table, const std::uint8_t* data,
                                    std::uint64_t p, std::uint64_t end, std::uint64_t& trials,
                                    std::uint64_t most_trials);
std::uint64_t next_tagged_word_by_16(const TagTable& table, const std::uint8_t* data,
                                     std::uint64_t p, std::uint64_t end, std::uint64_t& trials,
                                     std::uint64_t most_trials);
bool wide_tag_search_runs();

}  // namespace quelmar
