/*
 * Finds levels by elevation, checks the names of new ones and adds working levels to a model. The
 * free functions only read a span of levels, which may be in any order, so each scans the list
 * rather than stopping at a first match by height. Levels with a negative id are the working ones;
 * the rest are native. A new working level passes through the name check and the other refusals
 * before anything changes, and is then appended together with its undo step.
 */
#include "src/model/model_levels.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// Text that does not decode as UTF-8 counts as having a control character, so one test refuses
// both. The ranges are C0 (below 32), and DEL with C1 (127 to 159).
bool has_control_character(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = decode_utf8(text, pos);
    if (!c) return true;
    if (*c < 32 || (*c >= 127 && *c <= 159)) return true;
  }
  return false;
}

}  // namespace

// Picks the highest native level not above z + tolerance, or the lowest native one when all lie
// higher; null only without native levels. With levels at 0 and 10 and a tolerance of 0.1, z =
// 9.95 gives 10, and z = -5 gives 0.
const Level* native_level_for_elevation(std::span<const Level> levels, double z, double tolerance) {
  const double limit = z + tolerance;
  const Level* below = nullptr;
  const Level* lowest = nullptr;
  for (const Level& level : levels) {
    if (level.id < 0) continue;
    if (lowest == nullptr || std::strong_order(level.elevation, lowest->elevation) < 0)
      lowest = &level;
    // A NaN limit would sort above every number and select the top level, so it is excluded and
    // the lowest level is returned. At equal elevations the later level in the list wins here, the
    // earlier one in the fallback.
    if (!std::isnan(limit) && std::strong_order(level.elevation, limit) <= 0 &&
        (below == nullptr || std::strong_order(level.elevation, below->elevation) >= 0))
      below = &level;
  }
  return below != nullptr ? below : lowest;
}

const Level* next_level_above(std::span<const Level> levels, double elevation) {
  const Level* best = nullptr;
  for (const Level& level : levels) {
    // A comparison with a NaN is false: such a level, or reference, has none.
    if (!(level.elevation > elevation)) continue;
    if (best == nullptr || std::strong_order(level.elevation, best->elevation) < 0) best = &level;
  }
  return best;
}

// Each call resumes at cursor.start and returns one matching index, so repeated calls list every
// match once.
std::optional<std::size_t> next_level_near_bounds(LevelCursor& cursor,
                                                  std::span<const Level> levels, double bottom_m,
                                                  double top_m) {
  if (cursor.start >= cursor.end) return std::nullopt;
  // A level may sit this far under an element standing on it (a slab, a
  // raised floor) or hair above the top of one that ends at it.
  using quelmar::kMetresPerFoot;
  constexpr double kBelowBottom = 1.2, kAboveTop = 0.02;
  const std::size_t last = std::min(cursor.end, levels.size());
  for (std::size_t i = cursor.start; i < last; ++i) {
    // Elevations are stored in feet, the bounds come in metres. An element from 3.0 to 6.0 m
    // matches levels from 1.8 to 6.02 m.
    const double z = levels[i].elevation * kMetresPerFoot;
    // Written so that any NaN fails the test.
    if (z + kBelowBottom >= bottom_m && top_m >= z - kAboveTop) {
      cursor.start = i + 1;
      return i;
    }
  }
  // Marks the cursor as spent, so further calls return at once.
  cursor.start = cursor.end;
  return std::nullopt;
}

std::optional<std::string> check_level_name(std::span<const Level> levels,
                                            std::optional<std::int64_t> exclude,
                                            std::string_view name) {
  const std::string_view trimmed = trim_unicode_whitespace(name);
  // Length and control characters are tested on the untrimmed name: a leading tab is refused
  // although trimming would remove it.
  if (name.size() > kMaxLevelNameBytes || trimmed.empty() || has_control_character(name))
    return std::string(tr("Введите непустое имя уровня длиной до 1024 байт."));
  const std::string key = to_lower_unicode(trimmed);
  for (const Level& level : levels) {
    // Lets a level keep its own name, or change only its case.
    if (exclude && level.id == *exclude) continue;
    if (to_lower_unicode(level.name) == key)
      return std::string(tr("Уровень с таким именем уже существует."));
  }
  return std::nullopt;
}

// The pointers refer into `levels` and may dangle once a level is added; the indices are positions
// in the unsorted list.
std::vector<std::pair<std::size_t, const Level*>> Model::sorted_level_indices() const {
  std::vector<std::pair<std::size_t, const Level*>> out;
  for (std::size_t i = 0; i < levels.size(); ++i) out.emplace_back(i, &levels[i]);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    // A total order even with NaN elevations, where a plain < would break the sort's precondition.
    if (const auto order = std::strong_order(a.second->elevation, b.second->elevation); order != 0)
      return order < 0;
    return a.second->name < b.second->name;
  });
  return out;
}

std::expected<std::size_t, std::string> Model::add_working_level(std::string_view name,
                                                                 double elevation) {
  if (document_kind == "rfa" || document_kind == "rft")
    return std::unexpected(
        std::string(tr("Рабочие уровни доступны в проекте RVT или шаблоне проекта RTE.")));
  if (baseline_bytes().empty())
    return std::unexpected(
        std::string(tr("Для создания уровня требуется исходный файл проекта RVT.")));
  if (auto refused = check_level_name(levels, std::nullopt, name)) return std::unexpected(*refused);
  // The value must also fit a float: 1e39 is finite as a double but not as a float.
  if (!std::isfinite(elevation) || !std::isfinite(static_cast<float>(elevation)))
    return std::unexpected(std::string(tr("Отметка уровня должна быть конечной.")));
  const auto working =
      std::count_if(levels.begin(), levels.end(), [](const Level& l) { return l.id < 0; });
  if (working > 8191)
    return std::unexpected(std::string(tr("Достигнут предел числа уровней DOR.VEK.")));
  std::int64_t lowest = lowest_level_id;
  for (const Level& level : levels) lowest = std::min(lowest, level.id);
  // Keeps lowest - 1 below from overflowing.
  if (lowest == std::numeric_limits<std::int64_t>::min())
    return std::unexpected(std::string(tr("Недоступен идентификатор уровня.")));
  if (auto whole = hold_document_whole(*this); !whole)
    return std::unexpected(std::move(whole.error()));
  // Ids run downwards from kFirstCreatedWorkingLevelId: it is used while every id is above it,
  // otherwise the new id is one below the lowest.
  const std::int64_t id =
      lowest < kFirstCreatedWorkingLevelId + 1 ? lowest - 1 : kFirstCreatedWorkingLevelId;
  return add_level(Level{id, std::string(trim_unicode_whitespace(name)), elevation});
}

std::size_t Model::add_level(Level level) {
  lowest_level_id = std::min(lowest_level_id, level.id);
  levels.push_back(level);
  // One undo step per level; it empties the redo side and marks the model
  // as changed.
  push_undo_step(UndoStep{history::LevelAdded{std::move(level)}});
  return levels.size() - 1;
}

}  // namespace dorvek
