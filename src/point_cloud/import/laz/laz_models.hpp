#pragma once

// The adaptive probability models of LASzip's arithmetic coder, shared by
// decoding and by the tests' encoder so that both adapt alike: a binary model
// and a model over n symbols, each rescaled after a growing number of uses.

#include <cstdint>
#include <vector>

namespace dorvek::laz {

inline constexpr std::uint32_t kMinLength = 0x01000000u;
inline constexpr std::uint32_t kMaxLength = 0xFFFFFFFFu;
inline constexpr unsigned kBitLengthShift = 13;
inline constexpr std::uint32_t kBitMaxCount = 1u << kBitLengthShift;
inline constexpr unsigned kSymbolLengthShift = 15;
inline constexpr std::uint32_t kSymbolMaxCount = 1u << kSymbolLengthShift;

struct BitModel {
  std::uint32_t bit_0_count = 1;
  std::uint32_t bit_count = 2;
  std::uint32_t bit_0_prob = 1u << (kBitLengthShift - 1);
  std::uint32_t update_cycle = 4;
  std::uint32_t bits_until_update = 4;

  void reset() { *this = BitModel{}; }
  void update();
};

class SymbolModel {
 public:
  explicit SymbolModel(std::uint32_t symbols = 2);
  void reset();
  void update();

  std::uint32_t symbols = 0;
  std::uint32_t last_symbol = 0;
  std::uint32_t table_shift = 0;
  std::uint32_t table_size = 0;
  std::uint32_t total_count = 0;
  std::uint32_t update_cycle = 0;
  std::uint32_t symbols_until_update = 0;
  std::vector<std::uint32_t> distribution;  // symbols + 1 entries, the last unused
  std::vector<std::uint32_t> symbol_count;
  std::vector<std::uint32_t> decoder_table;  // empty for 16 symbols or fewer
};

// LASzip's corrector coding of integers: the models of one integer stream of
// `bits` bits with `contexts` contexts, the size class of the difference from
// a prediction first, then its place inside the class.
struct IntegerModels {
  IntegerModels(unsigned bits, unsigned contexts, unsigned bits_high = 8);
  void reset();

  unsigned bits_high = 8;
  unsigned corr_bits = 0;
  std::uint32_t corr_range = 0;
  std::int32_t corr_min = 0;
  std::int32_t corr_max = 0;
  std::vector<SymbolModel> classes;    // one per context
  BitModel small;                      // differences 0 and 1
  std::vector<SymbolModel> corrector;  // index k for size class k >= 1
};

// Return-number tables of the point coder: which of 16 predictors a pulse's
// (number of returns, return number) uses, and its level for the height.
extern const std::uint8_t kNumberReturnMap[8][8];
extern const std::uint8_t kNumberReturnLevel[8][8];

// The layered point coder's tables by (number of returns, return number),
// both 0 to 15: which of six x and y predictors a return uses (single, first
// or last of two, first or last of more, intermediate, with LASzip's own
// choices for numbers that break the rules), and its height level.
extern const std::uint8_t kReturnKind14[16][16];
inline unsigned return_level14(unsigned n, unsigned r) {
  const unsigned d = n > r ? n - r : r - n;
  return d < 7 ? d : 7;
}

// The median of the last five values, kept as LASzip keeps it.
struct Median5 {
  std::int32_t values[5] = {0, 0, 0, 0, 0};
  bool high = true;
  void add(std::int32_t v);
  std::int32_t get() const { return values[2]; }
};

inline std::uint8_t fold_u8(std::int32_t n) { return static_cast<std::uint8_t>(n); }
inline std::int32_t clamp_u8(std::int32_t n) { return n <= 0 ? 0 : (n >= 255 ? 255 : n); }

}  // namespace dorvek::laz
