#include "quelmar/schema/class_table.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <unordered_map>

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/pool_threads.hpp"

namespace quelmar {

ClassTable::ClassTable(const ClassTable& other) = default;
ClassTable::ClassTable(ClassTable&& other) noexcept = default;
ClassTable& ClassTable::operator=(const ClassTable& other) = default;
ClassTable& ClassTable::operator=(ClassTable&& other) noexcept = default;
ClassTable::~ClassTable() = default;

std::shared_ptr<const void> DerivedValues::find(const std::type_info& type) const {
  const std::lock_guard lock(mutex_);
  for (const auto& [kept_type, value] : values_)
    if (*kept_type == type) return value;
  return nullptr;
}

std::shared_ptr<const void> DerivedValues::keep(const std::type_info& type,
                                                std::shared_ptr<const void> value) const {
  const std::lock_guard lock(mutex_);
  for (const auto& [kept_type, kept] : values_)
    if (*kept_type == type) return kept;
  values_.emplace_back(&type, value);
  return value;
}

void FieldIdLists::push_back(std::span<const std::uint32_t> ids) {
  ids_.insert(ids_.end(), ids.begin(), ids.end());
  ends_.push_back(static_cast<std::uint32_t>(ids_.size()));
}

static_assert(sizeof(FieldDef) <= 32, "a field definition is kept without padding");

namespace {

constexpr std::uint32_t kMaxFieldsPerClass = 4096;
constexpr int kMaxElementDepth = 8;
constexpr std::uint32_t kMaxFieldNameBytes = 63;
constexpr std::uint16_t kMaxInlineNameBytes = 64;
// Inline class records nest through base and field references; real files
// nest a few levels. The limit keeps a hostile stream from exhausting the
// stack long before it could matter to a real one.
constexpr int kMaxInlineClassDepth = 64;
// The last tag a u16 can hold; one more class would wrap to tag 0.
constexpr std::size_t kMaxClasses = 0xFFFF - kFirstClassTag + 1;
// A field record is at least a name length, one name byte and a type code.
constexpr std::size_t kMinFieldRecordBytes = 9;
// Real tables hold at most some 8,100 distinct field names; a table of
// many more is hostile, and each name it brings is kept for the process.
constexpr std::size_t kMaxDistinctFieldNames = 65536;
constexpr std::size_t kStreamBytesPerName = 64;

std::atomic<std::uint64_t> next_table_id{1};

struct Failure {
  std::string message;
};

// A compacting skim's copy as it is written, in blocks that are never
// copied while the stream is held, joined into one exact vector once the
// stream is gone. The copy comes to about half its stream: room reserved
// ahead by a guess of its share, or doubled as it grew, stood beside the
// whole stream at the parse's peak, the peak of a small project's open.
class CompactBlocks {
 public:
  std::size_t size() const { return size_; }
  // Most appends are a few bytes between two field names, within the block.
  void append(std::span<const std::uint8_t> bytes) {
    if (room_ != 0 && bytes.size() <= room_) {
      std::memcpy(blocks_.back().get() + (kBlockBytes - room_), bytes.data(), bytes.size());
      room_ -= bytes.size();
      size_ += bytes.size();
      return;
    }
    append_across(bytes);
  }
  void push_back(std::uint8_t byte) { append(std::span(&byte, 1)); }
  // The first `n` bytes of `from`, nearly always the few between two field
  // names. Where `from` and the block both hold sixteen bytes more, sixteen
  // are moved at once, a fixed move rather than a call to memcpy; the bytes
  // past `n` lie past the copy's size until the next append writes over
  // them, and no one reads them.
  void append_prefix(std::span<const std::uint8_t> from, std::size_t n) {
    constexpr std::size_t kMove = 16;
    if (n <= kMove && room_ >= kMove && from.size() >= kMove) {
      std::memcpy(blocks_.back().get() + (kBlockBytes - room_), from.data(), kMove);
      room_ -= n;
      size_ += n;
      return;
    }
    append(from.first(n));
  }
  // Every field record's name number: written in place, where copied
  // through `append` and its call to memcpy it was a tenth of the skim.
  void append_u16le(std::uint16_t value) {
    if (room_ >= 2) {
      store_u16le(blocks_.back().get() + (kBlockBytes - room_), value);
      room_ -= 2;
      size_ += 2;
      return;
    }
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(value),
                                            static_cast<std::uint8_t>(value >> 8)};
    append_across(bytes);
  }
  // Each block is freed as it is copied.
  std::vector<std::uint8_t> join() {
    std::vector<std::uint8_t> out;
    out.reserve(size_);
    for (std::unique_ptr<std::uint8_t[]>& block : blocks_) {
      const std::size_t n = std::min(kBlockBytes, size_ - out.size());
      out.insert(out.end(), block.get(), block.get() + n);
      block.reset();
    }
    blocks_.clear();
    size_ = room_ = 0;
    return out;
  }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{16} << 10;
  void append_across(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      if (room_ == 0) {
        blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockBytes));
        room_ = kBlockBytes;
      }
      const std::size_t n = std::min(bytes.size(), room_);
      std::memcpy(blocks_.back().get() + (kBlockBytes - room_), bytes.data(), n);
      room_ -= n;
      size_ += n;
      bytes = bytes.subspan(n);
    }
  }
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::size_t size_ = 0;
  std::size_t room_ = 0;  // left in the last block
};

// Where the top-level class records lie: each one's start and the classes
// (inline ones included) read before it, and where the last one ends.
struct RecordStart {
  std::size_t at = 0;
  std::size_t classes_before = 0;
};
struct RecordLayout {
  std::vector<RecordStart> records;
  std::size_t end = 0;
  // Every class, inline ones too, by tag; the names of those that are not
  // ASCII, as UTF-8; the field records read, nested element fields too.
  std::vector<ClassHead> heads;
  std::string converted_names;
  std::size_t field_records = 0;
  // With a compacting skim: the compact copy the positions above are in
  // (see class_list.hpp) and the names its fields are numbered by.
  CompactBlocks compact;
  StoredFieldNames compact_names;
};

// The names one parse has met, by their stored bytes. A table names some
// 11,000 fields with some 5,000 distinct names: a node map of them cost a
// node per name and a hash of every name twice over, a seventh of the parse.
// The bytes stay in the parsed stream, so an entry is a view of them, and
// the open-addressing slots hold entry numbers only: the index is held
// beside the classes being read, at the parse's peak of memory.
class StoredNames {
 public:
  explicit StoredNames(std::size_t expected) {
    if (expected == 0) return;
    entries_.reserve(expected);
    rehash(slots_for(expected));
  }

  // Every field record's name is hashed, some 12,000 a table, nearly all
  // of 4 to 30 bytes: read as at most a few overlapping words, not a byte
  // at a time past the last whole word.
  static std::uint64_t hash_of(std::string_view stored) {
    const auto mix = [](std::uint64_t h) {
      h *= 0x9E3779B97F4A7C15ull;
      return h ^ (h >> 32);
    };
    const auto* p = reinterpret_cast<const std::uint8_t*>(stored.data());
    const std::size_t n = stored.size();
    std::uint64_t h = 0x243F6A8885A308D3ull ^ n;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) h = mix(h ^ load_u64le(p + i));
      return mix(mix(h ^ load_u64le(p + n - 8)));
    }
    if (n >= 4) return mix(mix(h ^ (load_u32le(p) | std::uint64_t{load_u32le(p + n - 4)} << 32)));
    std::uint64_t tail = 0;
    for (std::size_t k = 0; k < n; ++k) tail |= std::uint64_t{p[k]} << (8 * k);
    return mix(mix(h ^ tail));
  }

  const FieldName* find(std::string_view stored, std::uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == kEmpty) return nullptr;
      const Entry& e = entries_[slots_[i]];
      if (e.stored == stored) return &e.name;
    }
  }
  // A name not held yet, its bytes in the parsed stream; `hash` is theirs.
  void add(std::string_view stored, std::uint64_t hash, FieldName name) {
    entries_.push_back({stored, name});
    const auto index = static_cast<std::uint32_t>(entries_.size() - 1);
    if (2 * entries_.size() > slots_.size()) return rehash(slots_for(entries_.size()));
    place(index, hash);
  }
  std::size_t size() const { return entries_.size(); }

 private:
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  struct Entry {
    std::string_view stored;
    FieldName name;
  };
  static std::size_t slots_for(std::size_t names) {
    std::size_t slots = 64;
    while (slots < 2 * names) slots *= 2;
    return slots;
  }
  void place(std::uint32_t index, std::uint64_t hash) {
    std::size_t i = hash & mask_;
    while (slots_[i] != kEmpty) i = (i + 1) & mask_;
    slots_[i] = index;
  }
  void rehash(std::size_t slots) {
    slots_.assign(slots, kEmpty);
    mask_ = slots - 1;
    for (std::uint32_t k = 0; k < entries_.size(); ++k) place(k, hash_of(entries_[k].stored));
  }

  std::vector<std::uint32_t> slots_;  // entry numbers
  std::size_t mask_ = 0;
  std::vector<Entry> entries_;
};

// The distinct names a compacting skim has met, numbered in order of first
// appearance, found by their stored bytes through open addressing on the
// numbers alone.
class NameNumbering {
 public:
  explicit NameNumbering(std::size_t expected) { rehash(slots_for(expected)); }
  // The name's number, given one when it is new; none past the numbers a
  // compact field holds.
  std::optional<std::uint16_t> number(std::string_view stored) {
    const std::uint64_t hash = hash_of(stored);
    std::size_t i = hash & mask_;
    for (; slots_[i] != kEmpty; i = (i + 1) & mask_)
      if (names_[slots_[i]] == stored) return static_cast<std::uint16_t>(slots_[i]);
    if (names_.size() > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    const auto number = static_cast<std::uint32_t>(names_.size());
    names_.push_back(stored);
    if (2 * names_.size() > slots_.size()) {
      rehash(2 * slots_.size());
    } else {
      slots_[i] = number;
    }
    return static_cast<std::uint16_t>(number);
  }
  StoredFieldNames take() { return std::move(names_); }

 private:
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  static std::uint64_t hash_of(std::string_view stored) { return StoredNames::hash_of(stored); }
  static std::size_t slots_for(std::size_t names) {
    return std::bit_ceil(std::max<std::size_t>(64, 2 * names));
  }
  void rehash(std::size_t slots) {
    slots_.assign(slots, kEmpty);
    mask_ = slots - 1;
    for (std::uint32_t k = 0; k < names_.size(); ++k) {
      std::size_t i = hash_of(names_[k]) & mask_;
      while (slots_[i] != kEmpty) i = (i + 1) & mask_;
      slots_[i] = k;
    }
  }

  StoredFieldNames names_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
};

// The classes one parse reads, in blocks that never move: a vector doubled
// as they came held up to three times the classes at once (the doubled room
// and then its exact copy), the parse's peak. The blocks are moved into one
// exact vector once the parse and its stream are gone, each block freed as
// it goes.
class ClassBlocks {
 public:
  ClassBlocks() = default;
  // Blocks read elsewhere, in order, handed on as they are (not to be
  // indexed or added to).
  explicit ClassBlocks(std::vector<std::vector<ClassDef>> blocks) : blocks_(std::move(blocks)) {
    for (const std::vector<ClassDef>& block : blocks_) size_ += block.size();
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ClassDef& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  void push_back(ClassDef c) {
    if (size_ % kBlock == 0) blocks_.emplace_back().reserve(kBlock);
    blocks_.back().push_back(std::move(c));
    ++size_;
  }
  std::vector<ClassDef> take() {
    if (blocks_.size() == 1) {
      std::vector<ClassDef> out = std::move(blocks_.front());
      blocks_.clear();
      size_ = 0;
      return out;
    }
    std::vector<ClassDef> out;
    out.reserve(size_);
    for (std::vector<ClassDef>& block : blocks_) {
      std::move(block.begin(), block.end(), std::back_inserter(out));
      std::vector<ClassDef>().swap(block);
    }
    blocks_.clear();
    size_ = 0;
    return out;
  }

 private:
  static constexpr std::size_t kBlock = 256;
  std::vector<std::vector<ClassDef>> blocks_;
  std::size_t size_ = 0;
};

class Parser {
 public:
  // Every name is kept in `kept`; with `known`, only a name `known` does
  // not hold, and those are listed in `first_seen`. A real table has about
  // 8,000 distinct field names.
  // With `compact_names`, `data` is a compact copy (see class_list.hpp)
  // whose fields are numbered by them, and has no dictionaries.
  Parser(std::span<const std::uint8_t> data, bool has_dictionary, FieldNameTable& kept,
         std::size_t expected_names = 16384, const FieldNameTable* known = nullptr,
         const StoredFieldNames* compact_names = nullptr)
      : data_(data),
        has_dictionary_(has_dictionary && !compact_names),
        compact_names_(compact_names),
        kept_(kept),
        known_(known),
        // Real tables hold a distinct name per some 90 bytes: room for a
        // few more than that, bounded by the stream rather than by a count
        // it declares.
        names_(std::min(expected_names, data.size() / kStreamBytesPerName)) {}

  // How far the reading got, at its end mark or where it failed.
  std::size_t position() const { return pos_; }
  // The distinct field names this parser read.
  std::size_t distinct_names() const { return names_.size(); }
  // Those it did not find among the known ones, in the order it first met
  // them, each with where it first stood.
  struct SeenName {
    std::string_view stored;
    FieldName name;
    std::size_t at = 0;
  };
  const std::vector<SeenName>& first_seen() const { return first_seen_; }

  std::expected<ClassBlocks, Failure> run() {
    while (pos_ + 4 <= data_.size()) {
      auto tag = read_class_record(false, 0);
      if (!tag) return std::unexpected(std::move(tag.error()));
      if (!*tag) break;  // end mark
    }
    if (classes_.empty()) return std::unexpected(Failure{"class table: no classes"});
    return std::move(classes_);
  }

  // The records' layout only, read as `run` reads them but keeping nothing:
  // no names looked up or kept, no classes built.
  // With `compacting`, the layout's positions are in the compact copy it
  // also holds (not for a parser of a compact copy).
  std::expected<RecordLayout, Failure> skim(bool compacting = false) {
    skim_ = true;
    RecordLayout layout;
    std::optional<NameNumbering> numbering;
    if (compacting) {
      // Real tables hold a distinct field name per some 90 bytes.
      numbering.emplace(data_.size() / 90);
      numbering_ = &*numbering;
    }
    // Real tables hold a class per some 100 bytes of their stream.
    heads_.reserve(data_.size() / 96 + 16);
    std::size_t end = 0;
    while (pos_ + 4 <= data_.size()) {
      const RecordStart start{here(), skimmed_};
      auto tag = read_class_record(false, 0);
      if (!tag) return std::unexpected(std::move(tag.error()));
      if (!*tag) break;  // end mark
      for (std::size_t k = start.classes_before; k < skimmed_; ++k)
        heads_[k].record = static_cast<std::uint16_t>(layout.records.size());
      layout.records.push_back(start);
      layout.end = here();
      end = pos_;
    }
    if (layout.records.empty()) return std::unexpected(Failure{"class table: no classes"});
    layout.heads = std::move(heads_);
    layout.converted_names = std::move(converted_names_);
    layout.field_records = field_records_;
    if (compacting) {
      copy_up_to(end);
      // Joined once the stream is gone, and the heads left with their
      // room till then (see parse_class_table_consuming).
      layout.compact = std::move(compact_);
      layout.compact_names = numbering->take();
      numbering_ = nullptr;
    }
    return layout;
  }

  // Of a compact copy: those of the `candidates` among `records` that hold
  // a field of the name numbered `number`, in order.
  std::expected<std::vector<std::uint32_t>, Failure> records_naming(
      std::span<const ClassRecordSpan> records, std::span<const std::uint32_t> candidates,
      std::uint16_t number) {
    skim_ = true;
    searching_ = true;
    wanted_ = number;
    std::vector<std::uint32_t> found;
    for (const std::uint32_t r : candidates) {
      pos_ = records[r].at;
      skimmed_ = records[r].first_class;
      named_ = false;
      while (pos_ < records[r].end) {
        auto tag = read_class_record(false, 0);
        if (!tag) return std::unexpected(std::move(tag.error()));
        if (!*tag) return std::unexpected(Failure{"class table: end mark inside a record"});
      }
      if (named_) found.push_back(r);
    }
    return found;
  }

  // The records from `start` up to `end`, which must end one exactly, as
  // `run` reads them after `start.classes_before` classes.
  std::expected<std::vector<ClassDef>, Failure> run_range(RecordStart start, std::size_t end) {
    pos_ = start.at;
    classes_before_ = start.classes_before;
    while (pos_ < end) {
      auto tag = read_class_record(false, 0);
      if (!tag) return std::unexpected(std::move(tag.error()));
      if (!*tag) return std::unexpected(Failure{"class table: end mark inside a range"});
    }
    if (pos_ != end) return std::unexpected(Failure{"class table: range ends inside a record"});
    return classes_.take();
  }

 private:
  template <class T>
  using Result = std::expected<T, Failure>;

  std::unexpected<Failure> eof(std::size_t at) const {
    return std::unexpected(Failure{fmt::format("class table: eof at {:#x}", at)});
  }

  // Inlined: a skim reads some 60,000 words, and a call each was a tenth
  // of it.
  [[gnu::always_inline]] Result<std::uint16_t> read_u16() {
    if (data_.size() - pos_ < 2) return eof(pos_);
    const std::uint16_t v = load_u16le(data_.data() + pos_);
    pos_ += 2;
    return v;
  }
  [[gnu::always_inline]] Result<std::uint32_t> read_u32() {
    if (data_.size() - pos_ < 4) return eof(pos_);
    const std::uint32_t v = load_u32le(data_.data() + pos_);
    pos_ += 4;
    return v;
  }
  // Asked of every class name a skim passes: as a few overlapping words,
  // as `StoredNames::hash_of` reads a name, where a byte at a time it was a
  // twentieth of the skim.
  static bool is_ascii(std::string_view stored) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(stored.data());
    const std::size_t n = stored.size();
    std::uint64_t bits = 0;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) bits |= load_u64le(p + i);
      bits |= load_u64le(p + n - 8);
    } else if (n >= 4) {
      bits = load_u32le(p) | load_u32le(p + n - 4);
    } else {
      for (std::size_t k = 0; k < n; ++k) bits |= p[k];
    }
    return (bits & 0x8080808080808080ull) == 0;
  }
  // Latin-1: every byte is the code point of the same value.
  static std::string utf8_of_latin1(std::string_view stored) {
    if (is_ascii(stored)) return std::string(stored);
    std::string text;
    text.reserve(stored.size() * 2);
    for (const char c : stored) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b < 0x80) {
        text.push_back(c);
      } else {
        text.push_back(static_cast<char>(0xC0 | (b >> 6)));
        text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
      }
    }
    return text;
  }
  Result<std::string> read_latin1(std::size_t length) {
    if (data_.size() - pos_ < length) return eof(pos_);
    const std::string_view stored(reinterpret_cast<const char*>(data_.data() + pos_), length);
    pos_ += length;
    return utf8_of_latin1(stored);
  }

  // Field names repeat across classes (a real table has about four fields
  // per distinct name), so each distinct name is one shared string, looked
  // up by its stored bytes before any string is built. `stored` stood at
  // `start` in the stream and outlives the parse.
  Result<FieldName> read_field_name(std::string_view stored, std::size_t start) {
    if (skim_) return FieldName();
    const std::uint64_t hash = StoredNames::hash_of(stored);
    if (const FieldName* found = names_.find(stored, hash)) return *found;
    if (names_.size() >= kMaxDistinctFieldNames)
      return std::unexpected(
          Failure{fmt::format("class table: more than {} distinct field names at {:#x}",
                              kMaxDistinctFieldNames, start)});
    // Nearly every name is ASCII, its stored bytes its text.
    std::string converted;
    const std::string_view text = is_ascii(stored) ? stored : (converted = utf8_of_latin1(stored));
    if (known_) {
      if (const auto found = known_->find(text)) {
        names_.add(stored, hash, *found);
        return *found;
      }
    }
    const auto name = kept_.admit(text);
    if (!name)
      return std::unexpected(Failure{
          fmt::format("class table: field name at {:#x} not kept: the {} names kept from the "
                      "files read before fill the process's name table",
                      start, kept_.limit())});
    names_.add(stored, hash, *name);
    if (known_) first_seen_.push_back({stored, *name, start});
    return *name;
  }

  bool inline_record_follows() const {
    const std::size_t left = data_.size() - pos_;
    if (left < 4) return false;
    const std::uint8_t* p = data_.data() + pos_;
    if (p[0] != 0 || p[1] != 0) return false;
    const std::uint16_t length = load_u16le(p + 2);
    if (length < 1 || length > kMaxInlineNameBytes || left < 4u + length) return false;
    return std::all_of(p + 4, p + 4 + length,
                       [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; });
  }

  Result<std::optional<std::uint16_t>> read_class_ref() {
    auto r = read_u16();
    if (!r) return std::unexpected(std::move(r.error()));
    if (*r == 0) return std::nullopt;
    if (*r < 0x8000) return *r;
    const auto announced = static_cast<std::uint16_t>(*r & 0x7FFF);
    bool inline_follows = false;
    if (compact_names_) {
      if (pos_ >= data_.size()) return eof(pos_);
      inline_follows = data_[pos_++] != 0;
    } else {
      inline_follows = inline_record_follows();
      if (numbering_) {
        copy_up_to(pos_);
        compact_.push_back(inline_follows ? 1 : 0);
      }
    }
    if (!inline_follows) return announced;
    if (inline_depth_ >= kMaxInlineClassDepth)
      return std::unexpected(Failure{fmt::format(
          "class table: nested classes deeper than {} at {:#x}", kMaxInlineClassDepth, pos_)});
    ++inline_depth_;
    auto tag = read_class_record(true, announced);
    --inline_depth_;
    if (!tag) return std::unexpected(std::move(tag.error()));
    // The inline test guarantees a name; a compact copy's byte does not.
    if (!*tag)
      return std::unexpected(Failure{fmt::format("class table: no inline class at {:#x}", pos_)});
    return **tag;
  }

  Result<FieldDef> read_field_def(int depth) {
    if (depth > kMaxElementDepth)
      return std::unexpected(
          Failure{fmt::format("class table: field nesting too deep at {:#x}", pos_)});
    const std::size_t start = pos_;
    ++field_records_;
    std::string_view stored;
    if (compact_names_) {
      auto number = read_u16();
      if (!number) return std::unexpected(std::move(number.error()));
      if (*number >= compact_names_->size())
        return std::unexpected(
            Failure{fmt::format("class table: no field name {} at {:#x}", *number, start)});
      stored = (*compact_names_)[*number];
      named_ |= searching_ && *number == wanted_;
    } else {
      auto length = read_u32();
      if (!length) return std::unexpected(std::move(length.error()));
      if (*length == 0 || *length > kMaxFieldNameBytes)
        return std::unexpected(
            Failure{fmt::format("class table: bad field name length {} at {:#x}", *length, start)});
      if (data_.size() - pos_ < *length) return eof(pos_);
      stored = std::string_view(reinterpret_cast<const char*>(data_.data() + pos_), *length);
      if (numbering_) {
        const auto number = numbering_->number(stored);
        if (!number)
          return std::unexpected(
              Failure{fmt::format("class table: too many field names at {:#x}", start)});
        copy_up_to(start);
        compact_.append_u16le(*number);
        copied_to_ = pos_ + *length;
      }
      pos_ += *length;
    }
    auto name = read_field_name(stored, start + (compact_names_ ? 0 : 4));
    if (!name) return std::unexpected(std::move(name.error()));
    FieldDef field;
    field.name = std::move(*name);
    auto type = read_u32();
    if (!type) return std::unexpected(std::move(type.error()));
    field.type_code = *type;
    if (((*type >> 12) & 0xF) == 1) {
      auto count = read_u32();
      if (!count) return std::unexpected(std::move(count.error()));
      field.count = *count;
    }
    if ((*type & 0xFF) == 13) {
      auto element = read_field_def(depth + 1);
      if (!element) return std::unexpected(std::move(element.error()));
      field.element = std::make_unique<FieldDef>(std::move(*element));
    }
    std::uint32_t innermost = field.type_code;
    if ((innermost & 0xFF) == 13 && field.element) {
      const FieldDef* e = field.element.get();
      while ((e->type_code & 0xFF) == 13 && e->element) e = e->element.get();
      innermost = e->type_code;
    }
    if ((innermost & 0x0F00) == 0 && (innermost & 0xFF) >= 14) {
      auto ref = read_class_ref();
      if (!ref) return std::unexpected(std::move(ref.error()));
      field.class_ref = *ref;
    }
    return field;
  }

  // Returns the tag the record received, or nothing for an end mark.
  Result<std::optional<std::uint16_t>> read_class_record(bool is_inline, std::uint16_t announced) {
    const std::size_t start = pos_;
    auto lead = read_u16();
    if (!lead) return std::unexpected(std::move(lead.error()));
    auto name_length = read_u16();
    if (!name_length) return std::unexpected(std::move(name_length.error()));
    if (*name_length == 0) return std::nullopt;
    // A skim steps over the name and keeps no class.
    std::string name;
    ClassHead head;
    if (skim_) {
      if (data_.size() - pos_ < *name_length) return eof(pos_);
      const std::string_view stored(reinterpret_cast<const char*>(data_.data() + pos_),
                                    *name_length);
      head.lead_word = *lead;
      if (is_ascii(stored)) {
        head.name_at = static_cast<std::uint32_t>(here());
        head.name_length = *name_length;
      } else {
        const std::string text = utf8_of_latin1(stored);
        if (text.size() > std::numeric_limits<std::uint16_t>::max())
          return std::unexpected(
              Failure{fmt::format("class table: class name at {:#x} too long to index", pos_)});
        head.name_converted = true;
        head.name_at = static_cast<std::uint32_t>(converted_names_.size());
        head.name_length = static_cast<std::uint16_t>(text.size());
        converted_names_ += text;
      }
      pos_ += *name_length;
    } else {
      auto text = read_latin1(*name_length);
      if (!text) return std::unexpected(std::move(text.error()));
      name = std::move(*text);
    }
    const std::size_t read_before = classes_before_ + (skim_ ? skimmed_ : classes_.size());
    if (read_before >= kMaxClasses)
      return std::unexpected(Failure{
          fmt::format("class table: class {} at {:#x}: more than {} classes, tags would wrap", name,
                      start, kMaxClasses)});
    const auto tag = static_cast<std::uint16_t>(read_before + kFirstClassTag);
    if (is_inline && announced != tag)
      return std::unexpected(Failure{
          fmt::format("class table: nested class {} at {:#x}: announced tag {}, assigned {}", name,
                      start, announced, tag)});
    const std::size_t index = classes_.size();
    if (skim_) {
      ++skimmed_;
      if (!searching_) heads_.push_back(head);
    } else {
      ClassDef fresh;
      fresh.name = std::move(name);
      fresh.tag = tag;
      fresh.lead_word = *lead;
      classes_.push_back(std::move(fresh));
    }

    auto base = read_class_ref();
    if (!base) return std::unexpected(std::move(base.error()));
    auto info = read_u32();
    if (!info) return std::unexpected(std::move(info.error()));
    auto field_count = read_u32();
    if (!field_count) return std::unexpected(std::move(field_count.error()));
    if (*field_count > kMaxFieldsPerClass)
      return std::unexpected(
          Failure{fmt::format("class table: class {} at {:#x}: {} fields",
                              skim_ ? name : classes_[index].name, start, *field_count)});
    std::vector<FieldDef> fields;
    if (!skim_)
      fields.reserve(
          std::min<std::size_t>(*field_count, (data_.size() - pos_) / kMinFieldRecordBytes));
    for (std::uint32_t i = 0; i < *field_count; ++i) {
      auto field = read_field_def(0);
      if (!field) return std::unexpected(std::move(field.error()));
      if (!skim_) fields.push_back(std::move(*field));
    }
    if (has_dictionary_) {
      // Nothing reads a dictionary: a compact copy leaves it out.
      if (numbering_) copy_up_to(pos_);
      auto entries = read_u32();
      if (!entries) return std::unexpected(std::move(entries.error()));
      if (static_cast<std::uint64_t>(*entries) * 16 > data_.size() - pos_)
        return std::unexpected(Failure{fmt::format("class table: dict overrun at {:#x}", pos_)});
      pos_ += static_cast<std::size_t>(*entries) * 16;
      if (numbering_) copied_to_ = pos_;
    }
    if (searching_) return tag;
    if (skim_) {
      ClassHead& skimmed = heads_[tag - kFirstClassTag];
      skimmed.has_parent = base->has_value();
      skimmed.parent = base->value_or(0);
      skimmed.info_word = *info;
      skimmed.field_count = static_cast<std::uint16_t>(*field_count);  // at most 4,096
      return tag;
    }
    ClassDef& entry = classes_[index];
    entry.has_parent = base->has_value();
    entry.parent = base->value_or(0);
    entry.info_word = *info;
    entry.fields = std::move(fields);
    return tag;
  }

  // Where the reading stands in the layout's terms: in the compact copy
  // when one is being made.
  std::size_t here() const { return numbering_ ? compact_.size() + (pos_ - copied_to_) : pos_; }
  // The stream's bytes up to `end` go to the compact copy as they are.
  void copy_up_to(std::size_t end) {
    compact_.append_prefix(data_.subspan(copied_to_), end - copied_to_);
    copied_to_ = end;
  }

  std::span<const std::uint8_t> data_;
  bool has_dictionary_;
  const StoredFieldNames* compact_names_;
  FieldNameTable& kept_;
  const FieldNameTable* known_;
  std::size_t pos_ = 0;
  int inline_depth_ = 0;
  bool skim_ = false;
  std::size_t skimmed_ = 0;         // classes a skim went past
  std::size_t classes_before_ = 0;  // classes before the first this parser reads
  std::vector<ClassHead> heads_;    // what a skim read of each class
  std::string converted_names_;
  std::size_t field_records_ = 0;
  // A compacting skim's copy, the stream's bytes up to `copied_to_` as the
  // copy holds them, and the names it numbers.
  CompactBlocks compact_;
  std::size_t copied_to_ = 0;
  NameNumbering* numbering_ = nullptr;
  // A search of a compact copy for the field name numbered `wanted_`:
  // whether the record read holds one.
  bool searching_ = false;
  bool named_ = false;
  std::uint16_t wanted_ = 0;
  ClassBlocks classes_;
  StoredNames names_;
  std::vector<SeenName> first_seen_;
};

// A schema of a megabyte takes some ten milliseconds to read in one pass,
// before any record of its file can be decoded: every open waits for it. A
// table of newer files (with dictionary counts) is read in ranges of whole
// top-level records on the pool instead, each range knowing from a skim
// where it starts and how many classes come before it, so that every class
// gets the tag the one pass gives it.
//
// The one pass keeps the names it reads for the process, and refuses a
// hostile table at the first name past a limit, before that name is kept.
// The ranges keep nothing for the process: a name the process holds already
// is taken from its table, any other is kept by the range for itself. Those
// are then kept for the process range by range, each range's in the order
// it met them, which is the order the one pass meets them in, and the
// fields are given the kept ones.
//
// Whatever is unexpected — a skim or a range that fails, more names than
// the one pass allows, a name the process cannot keep — gives the table to
// the one pass, whose reading and messages stand: nothing the ranges did
// changes what it finds. So does a small table.
constexpr std::size_t kRangesFromBytes = 128 * 1024;
constexpr std::size_t kRangeBytes = 16 * 1024;

struct Range {
  RecordStart first;
  std::size_t end = 0;
  std::vector<ClassDef> classes;
  std::size_t distinct_names = 0;
  // The names the process did not hold, which the range's classes point to
  // until they are given the kept ones.
  std::unique_ptr<FieldNameTable> own_names;
  std::vector<Parser::SeenName> unknown;
};

// The ranges of about equal bytes, a few per thread.
std::vector<Range> ranges_of(const RecordLayout& layout, std::size_t threads) {
  const std::size_t wanted = std::clamp<std::size_t>(layout.end / kRangeBytes, 1, 4 * threads);
  const std::size_t share = layout.end / wanted + 1;
  std::vector<Range> ranges;
  for (const RecordStart& record : layout.records) {
    if (!ranges.empty() && record.at < ranges.back().first.at + share) continue;
    if (!ranges.empty()) ranges.back().end = record.at;
    ranges.emplace_back().first = record;
  }
  if (!ranges.empty()) ranges.back().end = layout.end;
  return ranges;
}

void rename_fields(std::vector<FieldDef>& fields,
                   const std::unordered_map<const std::string*, FieldName>& kept) {
  for (FieldDef& top : fields)
    for (FieldDef* f = &top; f; f = f->element.get())
      if (const auto it = kept.find(f->name.get()); it != kept.end()) f->name = it->second;
}

std::optional<ClassBlocks> parse_in_ranges(std::span<const std::uint8_t> data,
                                           FieldNameTable& kept_names) {
  // The threads the process allows: under a limit of one the arena still
  // counts every core, and the ranges' skim then came on top of a parse the
  // one thread does all the same (two thirds again of the table's parse).
  const std::size_t threads = pool_threads();
  if (threads <= 1 || data.size() < kRangesFromBytes) return std::nullopt;
  const auto layout = Parser(data, true, kept_names, 0).skim();
  if (!layout) return std::nullopt;
  std::vector<Range> ranges = ranges_of(*layout, threads);
  if (ranges.size() < 2) return std::nullopt;
  std::atomic<bool> failed{false};
  const std::size_t expected_names = 16384 / ranges.size() + 256;
  tbb::parallel_for(std::size_t{0}, ranges.size(), [&](std::size_t k) {
    if (failed.load(std::memory_order_relaxed)) return;
    Range& range = ranges[k];
    // Past the one pass's own limit, so that the parser's count refuses first.
    range.own_names = std::make_unique<FieldNameTable>(kMaxDistinctFieldNames + 1);
    Parser parser(data, true, *range.own_names, expected_names, &kept_names);
    auto classes = parser.run_range(range.first, range.end);
    if (!classes) {
      failed = true;
      return;
    }
    range.classes = std::move(*classes);
    range.distinct_names = parser.distinct_names();
    range.unknown = parser.first_seen();
  });
  // The ranges' names counted once per range are at least the distinct
  // names of the whole table: within the one pass's limit, the whole is too.
  std::size_t names = 0;
  for (const Range& range : ranges) names += range.distinct_names;
  if (failed || names > kMaxDistinctFieldNames) return std::nullopt;

  std::unordered_map<std::string_view, FieldName> kept_by_bytes;
  std::unordered_map<const std::string*, FieldName> kept_for_own;
  for (const Range& range : ranges)
    for (const Parser::SeenName& seen : range.unknown) {
      auto at = kept_by_bytes.find(seen.stored);
      if (at == kept_by_bytes.end()) {
        const auto name = kept_names.admit(*seen.name);
        if (!name) return std::nullopt;
        at = kept_by_bytes.emplace(seen.stored, *name).first;
      }
      kept_for_own.emplace(seen.name.get(), at->second);
    }
  if (!kept_for_own.empty())
    tbb::parallel_for(std::size_t{0}, ranges.size(), [&](std::size_t k) {
      for (ClassDef& c : ranges[k].classes) rename_fields(c.fields, kept_for_own);
    });

  // Each range's classes are one block, gathered with the others once the
  // stream is gone.
  std::vector<std::vector<ClassDef>> blocks;
  blocks.reserve(ranges.size());
  for (Range& range : ranges) blocks.push_back(std::move(range.classes));
  return ClassBlocks(std::move(blocks));
}

// Ancestries are traced on the stack, from the class up: at most this many.
constexpr std::size_t kMaxAncestry = 65;
using TracedAncestry = std::array<std::uint16_t, kMaxAncestry>;

// The class itself first, its root base last; the length.
std::size_t trace_up(const ClassList& classes, std::uint16_t tag, TracedAncestry& chain) {
  std::size_t length = 0;
  while (length < kMaxAncestry &&
         std::find(chain.begin(), chain.begin() + length, tag) == chain.begin() + length) {
    chain[length++] = tag;
    if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= classes.size()) break;
    const std::size_t at = tag - kFirstClassTag;
    if (!classes.has_parent_of(at)) break;
    tag = classes.parent_of(at);
  }
  return length;
}

std::vector<std::uint16_t> ancestry_in(const ClassList& classes, std::uint16_t tag) {
  TracedAncestry chain;
  const std::size_t length = trace_up(classes, tag, chain);
  return std::vector<std::uint16_t>(std::make_reverse_iterator(chain.begin() + length),
                                    std::make_reverse_iterator(chain.begin()));
}

// Positions in name order, equal names by position (see `ClassTable::by_name`).
std::vector<std::uint16_t> name_order(const ClassList& defs) {
  // Real tables hold some thousands of classes, far below the 16-bit tags.
  if (defs.size() > std::numeric_limits<std::uint16_t>::max()) return {};
  // Sorted by each name's first eight bytes as one word before the
  // strings themselves are compared: most pairs differ there, and string
  // comparisons were most of the index's time. Equal names keep their
  // order, as the index promises. Each key holds its name's bytes: found
  // through the list for every comparison, they were half the sort.
  struct Keyed {
    std::uint64_t prefix = 0;
    std::uint64_t next = 0;  // the next eight bytes
    const char* name = nullptr;
    std::uint32_t length = 0;
    std::uint16_t at = 0;
  };
  std::vector<Keyed> keyed(defs.size());
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const std::string_view name = defs.name_of(i);
    // The first sixteen bytes, zero-padded, as two big-endian words: built
    // a byte at a time they cost as much as the sort.
    std::array<std::uint8_t, 16> head{};
    if (!name.empty()) std::memcpy(head.data(), name.data(), std::min(name.size(), head.size()));
    const std::uint64_t prefix = std::byteswap(load_u64le(head.data()));
    const std::uint64_t next = std::byteswap(load_u64le(head.data() + 8));
    keyed[i] = {prefix, next, name.data(), static_cast<std::uint32_t>(name.size()),
                static_cast<std::uint16_t>(i)};
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (a.next != b.next) return a.next < b.next;
    const int order =
        std::string_view(a.name, a.length).compare(std::string_view(b.name, b.length));
    return order != 0 ? order < 0 : a.at < b.at;
  });
  std::vector<std::uint16_t> by_name(defs.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) by_name[i] = keyed[i].at;
  return by_name;
}

// The lineages and the name index each read the classes' heads alone, so
// they are made on the pool side by side; the field numbering waits for its
// first ask.
ClassTable build_table(ClassList classes) {
  ClassTable table;
  table.classes = std::move(classes);
  // The table keeps the list for as long as the file is open (the parsers
  // hand it over exact; this is for any other).
  table.classes.shrink_to_fit();
  tbb::parallel_invoke([&] { trace_lineages(table); },
                       [&] { table.by_name = name_order(table.classes); });
  table.id = next_table_id.fetch_add(1);
  return table;
}

}  // namespace

const FieldNumbering& FieldNumberingSlot::get(const ClassList& defs) const {
  const std::lock_guard lock(mutex_);
  if (value_) return *value_;
  auto made = std::make_shared<FieldNumbering>();
  // The parser made one string object per distinct name, so the object's
  // address stands for the name here (a node map of them spent most of
  // the numbering's time on a table's some 30,000 fields). The open
  // addressing holds numbers into `field_names` alone, a quarter of the
  // room of address and number pairs.
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> slots;
  std::size_t mask = 0;
  const auto slot_of = [&](const std::string* name) {
    return static_cast<std::size_t>(
               (reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> 32) &
           mask;
  };
  const auto place = [&](std::uint32_t number) {
    std::size_t i = slot_of(made->field_names[number].get());
    while (slots[i] != kNone) i = (i + 1) & mask;
    slots[i] = number;
  };
  const auto rehash = [&](std::size_t room) {
    slots.assign(room, kNone);
    mask = room - 1;
    for (std::uint32_t k = 0; k < made->field_names.size(); ++k) place(k);
  };
  std::size_t fields = 0;
  for (std::size_t i = 0; i < defs.size(); ++i) fields += defs.field_count_of(i);
  // At most one name per field: at most half full until a table of more
  // names than half its fields.
  rehash(std::bit_ceil(std::max<std::size_t>(64, fields)));
  made->class_field_ids.reserve(defs.size(), fields);
  std::vector<std::uint32_t> ids;
  for (const ClassDef& c : defs) {
    ids.clear();
    for (const FieldDef& f : c.fields) {
      std::size_t i = slot_of(f.name.get());
      while (slots[i] != kNone && made->field_names[slots[i]] != f.name) i = (i + 1) & mask;
      if (slots[i] != kNone) {
        ids.push_back(slots[i]);
        continue;
      }
      const auto number = static_cast<std::uint32_t>(made->field_names.size());
      made->field_names.push_back(f.name);
      ids.push_back(number);
      if (2 * made->field_names.size() > slots.size()) {
        rehash(2 * slots.size());
      } else {
        slots[i] = number;
      }
    }
    made->class_field_ids.push_back(ids);
  }
  made->field_names.shrink_to_fit();
  made->class_field_ids.shrink_to_fit();
  value_ = std::move(made);
  return *value_;
}

void trace_lineages(ClassTable& table) {
  // A table traced again may have been changed: what was worked out from
  // it before goes.
  table.derived = DerivedValues{};
  const ClassList& defs = table.classes;
  // Traced once on the pool, each share of classes into a block of its
  // own, and the blocks joined in order: tracing every class a second time
  // to place it in one block at once was half the lineages' time.
  constexpr std::size_t kShare = 256;
  const std::size_t shares = (defs.size() + kShare - 1) / kShare;
  std::vector<std::vector<std::uint16_t>> traced(shares);
  table.lineage.assign(defs.size(), PackedLineage{});
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, shares, 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        TracedAncestry chain;
        for (std::size_t s = range.begin(); s != range.end(); ++s) {
          std::vector<std::uint16_t>& out = traced[s];
          const std::size_t first = s * kShare;
          const std::size_t last = std::min(defs.size(), first + kShare);
          // Real ancestries are a few classes deep.
          out.reserve((last - first) * 8);
          for (std::size_t i = first; i != last; ++i) {
            const std::size_t length = trace_up(defs, defs.tag_at(i), chain);
            out.insert(out.end(), std::make_reverse_iterator(chain.begin() + length),
                       std::make_reverse_iterator(chain.begin()));
            // A class states at most 4,096 fields and an ancestry holds each
            // class once: far below the word's reach.
            std::uint64_t fields = 0;
            for (std::size_t k = 0; k < length; ++k) {
              const std::uint16_t t = chain[k];
              if (t >= kFirstClassTag && std::size_t{t} - kFirstClassTag < defs.size())
                fields += defs.field_count_of(t - kFirstClassTag);
            }
            // Where it ends in its share's block, placed in the whole below.
            table.lineage[i] = {static_cast<std::uint32_t>(out.size()),
                                static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                    fields, std::numeric_limits<std::uint32_t>::max()))};
          }
        }
      });
  std::size_t total = 0;
  for (const std::vector<std::uint16_t>& share : traced) total += share.size();
  auto block = std::make_shared<std::vector<std::uint16_t>>();
  block->reserve(total);
  for (std::size_t s = 0; s < shares; ++s) {
    const auto offset = static_cast<std::uint32_t>(block->size());
    const std::size_t last = std::min(defs.size(), (s + 1) * kShare);
    for (std::size_t i = s * kShare; i != last; ++i) table.lineage[i].ancestry_end += offset;
    block->insert(block->end(), traced[s].begin(), traced[s].end());
    std::vector<std::uint16_t>().swap(traced[s]);
  }
  table.ancestries = std::move(block);
}

std::optional<std::uint16_t> ClassTable::tag_of(std::string_view name) const {
  // The index answers a name it holds. A name it does not find is looked for
  // in order: a table changed after it was built (a class renamed, one added)
  // may hold it all the same. A list still indexed was never written (a
  // write makes the classes its own), so it holds the names the index was
  // made of, and one the index lacks is none of its names: the geometry's
  // set-up asks for some thirty classes of other releases, each looked for
  // through thousands of names.
  if (by_name.size() == classes.size()) {
    const auto at = std::lower_bound(
        by_name.begin(), by_name.end(), name,
        [&](std::uint16_t i, std::string_view n) { return classes.name_of(i) < n; });
    if (at != by_name.end() && classes.name_of(*at) == name) return classes.tag_at(*at);
    if (classes.indexed()) return std::nullopt;
  }
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (classes.name_of(i) == name) return classes.tag_at(i);
  return std::nullopt;
}

bool ClassTable::derives_from(std::uint16_t tag, std::uint16_t base_tag) const {
  const std::optional<ClassLineage> l = lineage_of(tag);
  if (!l) return false;
  return std::find(l->ancestry.begin(), l->ancestry.end(), base_tag) != l->ancestry.end();
}

std::vector<std::uint16_t> ClassTable::ancestry(std::uint16_t tag) const {
  return ancestry_in(classes, tag);
}

bool ClassTable::has_32bit_element_ids() const {
  const auto tag = tag_of("Identifier");
  if (!tag) return false;
  const ClassDef* identifier = class_def(*tag);
  if (!identifier) return false;
  bool has_id = false, has_id64 = false;
  for (const FieldDef& f : identifier->fields) {
    has_id |= f.name_text() == "m_id";
    has_id64 |= f.name_text() == "m_id64";
  }
  return has_id && !has_id64;
}

namespace {

// The classes of the whole stream, as the table's parse reads them.
// Nothing of them points into the stream.
RvtResult<ClassBlocks> read_classes(std::span<const std::uint8_t> data,
                                    FieldNameTable& kept_names) {
  if (auto classes = parse_in_ranges(data, kept_names)) return std::move(*classes);
  // Each parser goes before its classes are gathered and built into a
  // table: its names are the parse's alone.
  const auto read = [&](bool has_dictionary, std::size_t& end) {
    Parser parser(data, has_dictionary, kept_names);
    auto classes = parser.run();
    end = parser.position();
    return classes;
  };
  std::size_t strict_end = 0, older_end = 0;
  auto strict = read(true, strict_end);
  if (strict) return std::move(*strict);
  // Files saved before 2014 end a class's field list without a dictionary
  // count; their strict reading fails at the first class, so the structure
  // decides, not the release year. The second reading counts only when it
  // gets further than the strict one: read without dictionaries, a newer
  // table stops at the first zero count as if at an end mark, and a damaged
  // newer table must keep its strict error rather than shrink to a class.
  auto older = read(false, older_end);
  if (older && older_end > strict_end) return std::move(*older);
  return fail(RvtError::malformed(std::move(strict.error().message)));
}

// Isolated: callers read a file's table under that file's cache lock, and a
// thread waiting here for the ranges must not take up another task of theirs
// that asks for the same table.
template <class Read>
RvtResult<ClassTable> isolated(Read read) {
  return tbb::this_task_arena::isolate([&]() -> RvtResult<ClassTable> {
    auto classes = read();
    if (!classes) return fail(std::move(classes.error()));
    return build_table(classes->take());
  });
}

// The skim a table is indexed by, in the reading its whole parse takes:
// none when the whole parse must decide, because its reading fails or its
// distinct names are not bounded by its field records (a name is counted
// and kept as it is decoded, so the parse's limit on them must hold from
// the skim alone), or its stream is too long for the index's offsets. The
// layout is that of the compact copy it holds, which has no dictionaries
// whichever reading made it.
std::optional<RecordLayout> skim_for_index(std::span<const std::uint8_t> data) {
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  // A skim keeps no names: the table is only its means of refusing one.
  FieldNameTable& names = FieldNameTable::process();
  Parser strict(data, true, names, 0);
  auto layout = strict.skim(true);
  if (!layout) {
    // As the whole parse decides between its two readings.
    const std::size_t strict_end = strict.position();
    Parser older(data, false, names, 0);
    auto second = older.skim(true);
    if (!second || older.position() <= strict_end) return std::nullopt;
    layout = std::move(second);
  }
  if (layout->field_records > kMaxDistinctFieldNames ||
      layout->compact.size() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return std::move(*layout);
}

}  // namespace

RvtResult<ClassTable> parse_class_table(std::span<const std::uint8_t> data) {
  return parse_class_table(data, FieldNameTable::process());
}

RvtResult<ClassTable> parse_class_table(std::span<const std::uint8_t> data,
                                        FieldNameTable& kept_names) {
  return isolated([&] { return read_classes(data, kept_names); });
}

RvtResult<ClassTable> parse_class_table_consuming(std::vector<std::uint8_t>&& data) {
  // The stream is held through the skim beside all it writes: it keeps no
  // room past its bytes there (an inflate leaves up to a third), the copy
  // its trim makes standing beside nothing else yet.
  if (data.capacity() > data.size()) data.shrink_to_fit();
  auto skimmed = skim_for_index(data);
  if (!skimmed) {
    return isolated([&] {
      auto classes = read_classes(data, FieldNameTable::process());
      std::vector<std::uint8_t>().swap(data);
      return classes;
    });
  }
  RecordLayout& layout = *skimmed;
  // The table keeps the compact copy the skim made, not the stream. What it
  // keeps (the copy, the records' spans, the classes' heads, the field
  // names) is joined or trimmed to its size only after the stream is freed,
  // since each copies into room of its own: the stream, the rooms the skim
  // filled and their trimmed copies at once were the class table's peak.
  std::vector<std::uint8_t>().swap(data);
  std::vector<std::uint8_t> compact = layout.compact.join();
  std::vector<ClassRecordSpan> spans(layout.records.size());
  for (std::size_t r = 0; r < spans.size(); ++r) {
    // The skim's stream is shorter than 4 GiB.
    spans[r].at = static_cast<std::uint32_t>(layout.records[r].at);
    spans[r].end =
        static_cast<std::uint32_t>(r + 1 < spans.size() ? layout.records[r + 1].at : layout.end);
    spans[r].first_class = static_cast<std::uint32_t>(layout.records[r].classes_before);
  }
  std::vector<RecordStart>().swap(layout.records);
  layout.heads.shrink_to_fit();
  layout.compact_names.shrink_to_fit();
  auto index =
      ClassIndex::make(std::move(compact), std::move(layout.compact_names), std::move(layout.heads),
                       std::move(spans), std::move(layout.converted_names));
  if (!index) return fail(std::move(index.error()));
  return tbb::this_task_arena::isolate(
      [&]() -> RvtResult<ClassTable> { return build_table(ClassList(std::move(*index))); });
}

const ClassDef& ClassIndex::decode(std::size_t i, bool& decoded) const {
  const std::lock_guard lock(decoding_);
  std::uintptr_t held = slots_[i].load(std::memory_order_acquire);
  if (held == 0) {
    const std::uint32_t r = heads_[i].record;
    const ClassRecordSpan& span = records_[r];
    const std::size_t first = span.first_class;
    const std::size_t count =
        (r + 1 < records_.size() ? std::size_t{records_[r + 1].first_class} : heads_.size()) -
        first;
    // The skim read this record whole, so only its names can fail it now.
    Parser parser(stream_, false, FieldNameTable::process(), 16, nullptr, &field_names_);
    auto classes = parser.run_range(RecordStart{span.at, first}, span.end);
    const bool read = classes && classes->size() == count;
    auto held_classes = std::make_unique<std::vector<ClassDef>>();
    if (read) {
      // Exact: the parser's list has room for a block of classes, and a
      // file decodes some hundreds of records one by one.
      held_classes->reserve(count);
      std::move(classes->begin(), classes->end(), std::back_inserter(*held_classes));
    } else {
      held_classes->resize(count);
      for (std::size_t k = 0; k < count; ++k) {
        const ClassHead& h = heads_[first + k];
        ClassDef& c = (*held_classes)[k];
        c.name = std::string(name(first + k));
        c.tag = static_cast<std::uint16_t>(first + k + kFirstClassTag);
        c.has_parent = h.has_parent;
        c.parent = h.parent;
        c.lead_word = h.lead_word;
        c.info_word = h.info_word;
      }
    }
    for (std::size_t k = 0; k < count; ++k)
      slots_[first + k].store(
          reinterpret_cast<std::uintptr_t>(&(*held_classes)[k]) | (read ? 0 : kFailed),
          std::memory_order_release);
    decoded_.push_back(std::move(held_classes));
    decoded_count_.fetch_add(count, std::memory_order_relaxed);
    held = slots_[i].load(std::memory_order_relaxed);
  }
  decoded = (held & kFailed) == 0;
  return *reinterpret_cast<const ClassDef*>(held & ~kFailed);
}

std::vector<std::uint32_t> ClassIndex::records_naming(std::string_view stored) const {
  const auto number = field_names_.find(stored);
  if (!number) return {};
  // The records whose bytes hold the number somewhere, found without
  // reading them, and of those the ones that hold it as a field's name. A
  // name's number rarely stands elsewhere: a table's some 3,500 records
  // read one by one cost more than the rest of a small project's use of
  // its table.
  const std::array<std::uint8_t, 2> stored_number{static_cast<std::uint8_t>(*number),
                                                  static_cast<std::uint8_t>(*number >> 8)};
  std::vector<std::uint32_t> candidates;
  const auto* begin = stream_.data();
  const auto* end = begin + stream_.size();
  for (const auto* at = begin;; ++at) {
    at = std::search(at, end, stored_number.begin(), stored_number.end());
    if (at == end) break;
    const auto offset = static_cast<std::size_t>(at - begin);
    // The record that starts last at or before the hit.
    const auto next =
        std::upper_bound(records_.begin(), records_.end(), offset,
                         [](std::size_t o, const ClassRecordSpan& span) { return o < span.at; });
    if (next == records_.begin()) continue;
    const auto r = static_cast<std::uint32_t>(next - records_.begin() - 1);
    if (offset < records_[r].end && (candidates.empty() || candidates.back() != r))
      candidates.push_back(r);
  }
  Parser parser(stream_, false, FieldNameTable::process(), 0, nullptr, &field_names_);
  auto found = parser.records_naming(records_, candidates, static_cast<std::uint16_t>(*number));
  // A record the search cannot read is one whose classes cannot be decoded
  // either: every candidate stays one, and decoding tells.
  return found ? std::move(*found) : candidates;
}

}  // namespace quelmar
