/*
 * Holds the adaptive statistics behind the decoder. Bit and symbol models count what occurs and
 * turn the counts into scaled probabilities at growing intervals; IntegerModels groups them to
 * code the size class and the remainder of a difference. Return tables and a running median supply
 * contexts and predictions. The rounding and the moment of each update are part of the format: a
 * model that drifts from the encoder's by one unit spoils the symbols that follow.
 */
#include "src/point_cloud/import/laz/laz_models.hpp"

namespace dorvek::laz {

void BitModel::update() {
  // Halve the counts when they grow large, so that the model keeps adapting.
  if ((bit_count += update_cycle) > kBitMaxCount) {
    // Both counts round up. If that makes them equal, the total is raised so that a 1 keeps some
    // probability: 7 zeros out of 8 become 4 of 4, then 4 of 5.
    bit_count = (bit_count + 1) >> 1;
    bit_0_count = (bit_0_count + 1) >> 1;
    if (bit_0_count == bit_count) ++bit_count;
  }
  const std::uint32_t scale = 0x80000000u / bit_count;
  bit_0_prob = (bit_0_count * scale) >> (31 - kBitLengthShift);
  // The interval grows by a quarter, rounded down, up to 64: 4, 5, 6, 7, 8, 10 and so on. Early
  // updates learn quickly, later ones cost less.
  update_cycle = (5 * update_cycle) >> 2;
  if (update_cycle > 64) update_cycle = 64;
  bits_until_update = update_cycle;
}

SymbolModel::SymbolModel(std::uint32_t n) : symbols(n), last_symbol(n - 1) {
  if (symbols > 16) {
    // Small alphabets do without a table. Otherwise it grows until it has at least a quarter as
    // many cells as there are symbols: 128 symbols give 32 cells and 256 give 64. The two extra
    // entries hold the end marks written by update().
    unsigned table_bits = 3;
    while (symbols > (1u << (table_bits + 2))) ++table_bits;
    table_size = 1u << table_bits;
    table_shift = kSymbolLengthShift - table_bits;
    decoder_table.assign(table_size + 2, 0);
  }
  distribution.assign(symbols + 1, 0);
  symbol_count.assign(symbols, 0);
  reset();
}

void SymbolModel::reset() {
  total_count = 0;
  // Every symbol starts with a count of 1, and update() adds update_cycle to a total of 0, so the
  // total equals the sum of the counts. The real first interval is set only afterwards: 67 for 128
  // symbols.
  update_cycle = symbols;
  for (std::uint32_t& c : symbol_count) c = 1;
  update();
  symbols_until_update = update_cycle = (symbols + 6) >> 1;
}

void SymbolModel::update() {
  if ((total_count += update_cycle) > kSymbolMaxCount) {
    total_count = 0;
    for (std::uint32_t& c : symbol_count) {
      // Rounding up keeps each count at 1 or more, so no symbol loses its share of the range. The
      // total is summed afresh because the rounding makes it differ from half the old one.
      c = (c + 1) >> 1;
      total_count += c;
    }
  }
  std::uint32_t sum = 0;
  std::uint32_t s = 0;
  const std::uint32_t scale = 0x80000000u / total_count;
  for (std::uint32_t k = 0; k < symbols; ++k) {
    // Each entry is the scaled sum of the counts before symbol k, so the first is 0 and the
    // entries never fall. The product stays within 31 bits, as sum is never above total_count.
    distribution[k] = (scale * sum) >> (31 - kSymbolLengthShift);
    sum += symbol_count[k];
    if (table_size == 0) continue;
    // The table maps the top bits of a value to the first symbol that may
    // hold it, so that decoding searches only a few symbols.
    const std::uint32_t w = distribution[k] >> table_shift;
    while (s < w) decoder_table[++s] = k - 1;
  }
  if (table_size != 0) {
    // Cells beyond the start of the last symbol can hold only that symbol. The loop also fills
    // entry table_size + 1, so a search may look one cell ahead.
    decoder_table[0] = 0;
    while (s <= table_size) decoder_table[++s] = symbols - 1;
  }
  update_cycle = (5 * update_cycle) >> 2;
  const std::uint32_t max_cycle = (symbols + 6) << 3;
  if (update_cycle > max_cycle) update_cycle = max_cycle;
  symbols_until_update = update_cycle;
}

IntegerModels::IntegerModels(unsigned bits, unsigned contexts, unsigned high) : bits_high(high) {
  // For 16 bits the range is 65536 and correctors run from -32768 to 32767. A full 32-bit range
  // does not fit in corr_range, so 0 marks it, and the shift by 32, which would be undefined, is
  // avoided.
  if (bits > 0 && bits < 32) {
    corr_bits = bits;
    corr_range = 1u << bits;
    corr_min = -static_cast<std::int32_t>(corr_range / 2);
    corr_max = static_cast<std::int32_t>(corr_min + corr_range - 1);
  } else {
    corr_bits = 32;
    corr_range = 0;
    corr_min = INT32_MIN;
    corr_max = INT32_MAX;
  }
  // Classes run from 0 to corr_bits, hence one symbol more than there are bits.
  classes.assign(contexts, SymbolModel(corr_bits + 1));
  corrector.reserve(corr_bits + 1);
  corrector.emplace_back(2);  // unused: class 0 has the bit model
  // Index i serves size class i. Above bits_high the model stops growing, at 256 symbols for 8
  // bits, so that large classes do not need huge tables.
  for (unsigned i = 1; i <= corr_bits; ++i)
    corrector.emplace_back(i <= bits_high ? (1u << i) : (1u << bits_high));
}

void IntegerModels::reset() {
  for (SymbolModel& m : classes) m.reset();
  small.reset();
  for (SymbolModel& m : corrector) m.reset();
}

const std::uint8_t kNumberReturnMap[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8},  {14, 0, 1, 3, 6, 10, 10, 9},
    {13, 1, 2, 4, 7, 11, 11, 10},    {12, 3, 4, 5, 8, 12, 12, 11},
    {11, 6, 7, 8, 9, 13, 13, 12},    {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15}};

// Each entry is the distance between its row and its column, so [2][5] is 3.
const std::uint8_t kNumberReturnLevel[8][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 5, 6},
                                               {2, 1, 0, 1, 2, 3, 4, 5}, {3, 2, 1, 0, 1, 2, 3, 4},
                                               {4, 3, 2, 1, 0, 1, 2, 3}, {5, 4, 3, 2, 1, 0, 1, 2},
                                               {6, 5, 4, 3, 2, 1, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0}};

// Indexed by number of returns, then return number, each 0 to 15. Entries must stay within 0 to 5,
// because the point item doubles them to pick one of twelve medians.
const std::uint8_t kReturnKind14[16][16] = {{0, 1, 2, 3, 5, 4, 3, 5, 5, 4, 4, 4, 4, 4, 4, 4},
                                            {1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
                                            {2, 1, 2, 5, 5, 5, 5, 5, 5, 5, 5, 3, 3, 3, 3, 3},
                                            {3, 3, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
                                            {5, 3, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
                                            {4, 3, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
                                            {3, 3, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5},
                                            {5, 3, 5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5},
                                            {5, 3, 5, 5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5},
                                            {4, 3, 5, 5, 5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5},
                                            {4, 3, 5, 5, 5, 5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5},
                                            {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 5, 5, 5},
                                            {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4, 5, 5},
                                            {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4, 5},
                                            {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4},
                                            {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4}};

// Keeps five values in ascending order with the median in the middle. Each new value pushes out
// the largest while `high` is set and the smallest otherwise, and the flag flips when the value
// lands on the side being trimmed. With `high` set, adding 4 to 1, 3, 5, 7, 9 gives 1, 3, 4, 5, 7;
// adding 6 instead gives 1, 3, 5, 6, 7 and clears the flag.
void Median5::add(std::int32_t v) {
  std::int32_t* x = values;
  if (high) {
    if (v < x[2]) {
      x[4] = x[3];
      x[3] = x[2];
      if (v < x[0]) {
        x[2] = x[1];
        x[1] = x[0];
        x[0] = v;
      } else if (v < x[1]) {
        x[2] = x[1];
        x[1] = v;
      } else {
        x[2] = v;
      }
    } else {
      if (v < x[3]) {
        x[4] = x[3];
        x[3] = v;
      } else {
        x[4] = v;
      }
      high = false;
    }
  } else {
    if (x[2] < v) {
      x[0] = x[1];
      x[1] = x[2];
      if (x[4] < v) {
        x[2] = x[3];
        x[3] = x[4];
        x[4] = v;
      } else if (x[3] < v) {
        x[2] = x[3];
        x[3] = v;
      } else {
        x[2] = v;
      }
    } else {
      if (x[1] < v) {
        x[0] = x[1];
        x[1] = v;
      } else {
        x[0] = v;
      }
      high = true;
    }
  }
}

}  // namespace dorvek::laz
