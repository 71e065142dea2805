#include "quelmar/schema/field_name.hpp"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "quelmar/base/check.hpp"

namespace quelmar {

namespace {

// Without a throwing hash the table keeps no hash in each node, which
// holds a node (its text and number) to the 48 bytes a node of the text
// alone took with its hash: the program holds thousands of names.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// Names are looked up for every field of every class table a thread reads,
// and corpus-wide tools read many tables at once: one lock for them all kept
// eight threads waiting on each other. Split by hash, and found under a
// shared lock, a lookup of a kept name (nearly all of them) waits for no
// other reader.
constexpr std::size_t kShards = 64;

struct alignas(64) Shard {
  mutable std::shared_mutex mutex;
  // Node-based: a kept string never moves as the table grows. By text, the
  // name's number.
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> kept;
};

// The last slots are held back for the program's own names (`keep`), so
// that files that number every other slot make their readers fail, not the
// program.
constexpr std::uint32_t kSlotsForTheProgram = 1 << 16;

// Numbers never handed out yet from `next`; those of tables that are gone
// in `returned`, handed out again first.
struct Numbering {
  std::mutex mutex;
  std::uint32_t next = 1;
  std::vector<std::uint32_t> returned;

  // A number for `text`, its slot written; none when only the held-back
  // slots are left and `held_back` may not take one.
  std::optional<std::uint32_t> take(const std::string* text, bool held_back) {
    const std::lock_guard lock(mutex);
    std::uint32_t number = 0;
    if (!returned.empty()) {
      number = returned.back();
      returned.pop_back();
    } else {
      const std::uint32_t end =
          held_back ? field_name_slots::kCount : field_name_slots::kCount - kSlotsForTheProgram;
      if (next >= end) return std::nullopt;
      number = next++;
    }
    field_name_slots::texts[number] = text;
    return number;
  }

  void give_back(std::uint32_t number) {
    const std::lock_guard lock(mutex);
    field_name_slots::texts[number] = nullptr;
    returned.push_back(number);
  }
};

Numbering& numbering() {
  // Left alive at exit, as the process's table is.
  static Numbering* const numbers = new Numbering;
  return *numbers;
}

}  // namespace

namespace field_name_slots {
namespace {
// Constant-initialised where the standard library allows it (g++'s does;
// with clang its string's constructor is not a constant expression, so it
// is made before main like any other static, which no name reads earlier).
const std::string null_name_text;
}  // namespace
constinit const std::string* texts[kCount] = {&null_name_text};
}  // namespace field_name_slots

struct FieldNameTable::Texts {
  std::array<Shard, kShards> shards;
  // Names kept in all shards; a name past the limit is counted before it is
  // kept, so that racing readers never keep more than the limit between them.
  std::atomic<std::size_t> count{0};

  Shard& shard_of(std::string_view text) { return shards[TextHash{}(text) % kShards]; }
};

FieldNameTable::FieldNameTable(std::size_t limit)
    : texts_(std::make_unique<Texts>()), limit_(limit) {}

FieldNameTable::~FieldNameTable() {
  for (const Shard& shard : texts_->shards)
    for (const auto& [text, number] : shard.kept) numbering().give_back(number);
}

FieldNameTable& FieldNameTable::process() {
  // Left alive at exit on purpose, so that no object destroyed late finds
  // its names gone.
  static FieldNameTable* const table = new FieldNameTable(kMaxKeptFieldNames);
  return *table;
}

namespace {

std::optional<std::uint32_t> find_shared(const Shard& shard, std::string_view text) {
  const std::shared_lock lock(shard.mutex);
  const auto found = shard.kept.find(text);
  if (found == shard.kept.end()) return std::nullopt;
  return found->second;
}

}  // namespace

FieldName FieldNameTable::keep(std::string_view text) {
  Shard& shard = texts_->shard_of(text);
  if (const auto kept = find_shared(shard, text)) return FieldName(*kept);
  const std::unique_lock lock(shard.mutex);
  if (const auto found = shard.kept.find(text); found != shard.kept.end())
    return FieldName(found->second);
  const auto at = shard.kept.emplace(text, 0).first;
  const auto number = numbering().take(&at->first, true);
  QUELMAR_CHECK(number.has_value(), "a slot is held back for the program's own names");
  at->second = *number;
  texts_->count.fetch_add(1, std::memory_order_relaxed);
  return FieldName(*number);
}

std::optional<FieldName> FieldNameTable::admit(std::string_view text) {
  Shard& shard = texts_->shard_of(text);
  if (const auto kept = find_shared(shard, text)) return FieldName(*kept);
  const std::unique_lock lock(shard.mutex);
  if (const auto found = shard.kept.find(text); found != shard.kept.end())
    return FieldName(found->second);
  // A place under the limit is taken before the name is kept.
  std::size_t n = texts_->count.load(std::memory_order_relaxed);
  do {
    if (n >= limit_) return std::nullopt;
  } while (!texts_->count.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
  const auto at = shard.kept.emplace(text, 0).first;
  const auto number = numbering().take(&at->first, false);
  if (!number) {
    shard.kept.erase(at);
    texts_->count.fetch_sub(1, std::memory_order_relaxed);
    return std::nullopt;
  }
  at->second = *number;
  return FieldName(*number);
}

std::optional<FieldName> FieldNameTable::find(std::string_view text) const {
  if (const auto kept = find_shared(texts_->shard_of(text), text)) return FieldName(*kept);
  return std::nullopt;
}

std::size_t FieldNameTable::size() const { return texts_->count.load(std::memory_order_relaxed); }

FieldName FieldName::of(std::string_view text) { return FieldNameTable::process().keep(text); }

}  // namespace quelmar
