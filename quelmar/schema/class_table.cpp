#include "quelmar/schema/class_table.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <unordered_map>

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/word_map.hpp"

namespace quelmar {

static_assert(sizeof(FieldDef) <= 32, "a field definition is kept without padding");

FieldDef::FieldDef(const FieldDef& other)
    : name(other.name),
      element(other.element ? std::make_unique<FieldDef>(*other.element) : nullptr),
      type_code(other.type_code),
      count(other.count),
      class_ref(other.class_ref) {}

FieldDef& FieldDef::operator=(const FieldDef& other) {
  if (this != &other) *this = FieldDef(other);
  return *this;
}

const std::string& FieldDef::name_text() const {
  static const std::string empty;
  return name ? *name : empty;
}

bool operator==(const FieldDef& a, const FieldDef& b) {
  if (a.name_text() != b.name_text() || a.type_code != b.type_code || a.count != b.count ||
      a.class_ref != b.class_ref || static_cast<bool>(a.element) != static_cast<bool>(b.element))
    return false;
  return !a.element || *a.element == *b.element;
}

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

std::atomic<std::uint64_t> next_table_id{1};

struct Failure {
  std::string message;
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
};

class Parser {
 public:
  // Every name is kept in `kept`; with `known`, only a name `known` does
  // not hold, and those are listed in `first_seen`. A real table has about
  // 8,000 distinct field names.
  Parser(std::span<const std::uint8_t> data, bool has_dictionary, FieldNameTable& kept,
         std::size_t expected_names = 16384, const FieldNameTable* known = nullptr)
      : data_(data), has_dictionary_(has_dictionary), kept_(kept), known_(known) {
    names_.reserve(expected_names);
  }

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

  std::expected<std::vector<ClassDef>, Failure> run() {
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
  std::optional<RecordLayout> skim() {
    skim_ = true;
    RecordLayout layout;
    while (pos_ + 4 <= data_.size()) {
      const RecordStart start{pos_, skimmed_};
      auto tag = read_class_record(false, 0);
      if (!tag) return std::nullopt;
      if (!*tag) break;  // end mark
      layout.records.push_back(start);
      layout.end = pos_;
    }
    return layout;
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
    return std::move(classes_);
  }

 private:
  template <class T>
  using Result = std::expected<T, Failure>;

  std::unexpected<Failure> eof(std::size_t at) const {
    return std::unexpected(Failure{fmt::format("class table: eof at {:#x}", at)});
  }

  Result<std::uint16_t> read_u16() {
    if (data_.size() - pos_ < 2) return eof(pos_);
    const std::uint16_t v = load_u16le(data_.data() + pos_);
    pos_ += 2;
    return v;
  }
  Result<std::uint32_t> read_u32() {
    if (data_.size() - pos_ < 4) return eof(pos_);
    const std::uint32_t v = load_u32le(data_.data() + pos_);
    pos_ += 4;
    return v;
  }
  // Latin-1: every byte is the code point of the same value.
  Result<std::string> read_latin1(std::size_t length) {
    if (data_.size() - pos_ < length) return eof(pos_);
    const std::uint8_t* p = data_.data() + pos_;
    if (std::all_of(p, p + length, [](std::uint8_t b) { return b < 0x80; })) {
      pos_ += length;
      return std::string(reinterpret_cast<const char*>(p), length);
    }
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t b = data_[pos_ + i];
      if (b < 0x80) {
        text.push_back(static_cast<char>(b));
      } else {
        text.push_back(static_cast<char>(0xC0 | (b >> 6)));
        text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
      }
    }
    pos_ += length;
    return text;
  }

  // Field names repeat across classes (a real table has about four fields
  // per distinct name), so each distinct name is one shared string, looked
  // up by its stored bytes before any string is built.
  Result<FieldName> read_field_name(std::size_t length) {
    if (data_.size() - pos_ < length) return eof(pos_);
    if (skim_) {
      pos_ += length;
      return FieldName();
    }
    const std::string_view stored(reinterpret_cast<const char*>(data_.data() + pos_), length);
    if (const auto found = names_.find(stored); found != names_.end()) {
      pos_ += length;
      return found->second;
    }
    const std::size_t start = pos_;
    if (names_.size() >= kMaxDistinctFieldNames)
      return std::unexpected(
          Failure{fmt::format("class table: more than {} distinct field names at {:#x}",
                              kMaxDistinctFieldNames, start)});
    auto text = read_latin1(length);
    if (!text) return std::unexpected(std::move(text.error()));
    if (known_) {
      if (const auto found = known_->find(*text)) {
        names_.emplace(stored, *found);
        return *found;
      }
    }
    const auto name = kept_.admit(*text);
    if (!name)
      return std::unexpected(Failure{
          fmt::format("class table: field name at {:#x} not kept: the {} names kept from the "
                      "files read before fill the process's name table",
                      start, kept_.limit())});
    names_.emplace(stored, *name);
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
    if (!inline_record_follows()) return announced;
    if (inline_depth_ >= kMaxInlineClassDepth)
      return std::unexpected(Failure{fmt::format(
          "class table: nested classes deeper than {} at {:#x}", kMaxInlineClassDepth, pos_)});
    ++inline_depth_;
    auto tag = read_class_record(true, announced);
    --inline_depth_;
    if (!tag) return std::unexpected(std::move(tag.error()));
    return **tag;  // the inline test guarantees a name, so never an end mark
  }

  Result<FieldDef> read_field_def(int depth) {
    if (depth > kMaxElementDepth)
      return std::unexpected(
          Failure{fmt::format("class table: field nesting too deep at {:#x}", pos_)});
    const std::size_t start = pos_;
    auto length = read_u32();
    if (!length) return std::unexpected(std::move(length.error()));
    if (*length == 0 || *length > kMaxFieldNameBytes)
      return std::unexpected(
          Failure{fmt::format("class table: bad field name length {} at {:#x}", *length, start)});
    auto name = read_field_name(*length);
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
    if (skim_) {
      if (data_.size() - pos_ < *name_length) return eof(pos_);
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
      auto entries = read_u32();
      if (!entries) return std::unexpected(std::move(entries.error()));
      if (static_cast<std::uint64_t>(*entries) * 16 > data_.size() - pos_)
        return std::unexpected(Failure{fmt::format("class table: dict overrun at {:#x}", pos_)});
      pos_ += static_cast<std::size_t>(*entries) * 16;
    }
    if (skim_) return tag;
    ClassDef& entry = classes_[index];
    entry.has_parent = base->has_value();
    entry.parent = base->value_or(0);
    entry.info_word = *info;
    entry.fields = std::move(fields);
    return tag;
  }

  std::span<const std::uint8_t> data_;
  bool has_dictionary_;
  FieldNameTable& kept_;
  const FieldNameTable* known_;
  std::size_t pos_ = 0;
  int inline_depth_ = 0;
  bool skim_ = false;
  std::size_t skimmed_ = 0;         // classes a skim went past
  std::size_t classes_before_ = 0;  // classes before the first this parser reads
  std::vector<ClassDef> classes_;
  std::unordered_map<std::string_view, FieldName> names_;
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

std::optional<std::vector<ClassDef>> parse_in_ranges(std::span<const std::uint8_t> data,
                                                     FieldNameTable& kept_names) {
  const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  if (threads <= 1 || data.size() < kRangesFromBytes) return std::nullopt;
  const std::optional<RecordLayout> layout = Parser(data, true, kept_names, 0).skim();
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

  std::vector<std::size_t> offsets(ranges.size() + 1, 0);
  for (std::size_t k = 0; k < ranges.size(); ++k)
    offsets[k + 1] = offsets[k] + ranges[k].classes.size();
  std::vector<ClassDef> classes(offsets.back());
  tbb::parallel_for(std::size_t{0}, ranges.size(), [&](std::size_t k) {
    std::move(ranges[k].classes.begin(), ranges[k].classes.end(),
              classes.begin() + static_cast<std::ptrdiff_t>(offsets[k]));
  });
  return classes;
}

std::vector<std::uint16_t> ancestry_in(const std::vector<ClassDef>& classes, std::uint16_t tag) {
  constexpr std::size_t kMaxAncestry = 65;
  std::vector<std::uint16_t> chain;
  while (chain.size() < kMaxAncestry && std::find(chain.begin(), chain.end(), tag) == chain.end()) {
    chain.push_back(tag);
    if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= classes.size()) break;
    const ClassDef& c = classes[tag - kFirstClassTag];
    if (!c.has_parent) break;
    tag = c.parent;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// The lineages and the name index each read the classes alone, so they are
// made on the pool beside the field numbering, which takes the names in
// order of first appearance and so goes class by class.
ClassTable build_table(std::vector<ClassDef> classes) {
  ClassTable table;
  table.classes = std::move(classes);
  // The parser grew the list by doubling; the table keeps it for as long as
  // the file is open.
  table.classes.shrink_to_fit();
  const std::vector<ClassDef>& defs = table.classes;

  const auto number_fields = [&] {
    // The parser made one string object per distinct name, so the object's
    // address stands for the name here (a node map of them spent most of
    // the numbering's time on a table's some 30,000 fields).
    WordMap<std::uint32_t> index_of;
    std::size_t fields = 0;
    for (const ClassDef& c : defs) fields += c.fields.size();
    table.class_field_ids.reserve(defs.size(), fields);
    std::vector<std::uint32_t> ids;
    for (const ClassDef& c : defs) {
      ids.clear();
      for (const FieldDef& f : c.fields) {
        const auto address = reinterpret_cast<std::uintptr_t>(f.name.get());
        if (const std::uint32_t* known = index_of.find(address)) {
          ids.push_back(*known);
          continue;
        }
        const auto number = static_cast<std::uint32_t>(table.field_names.size());
        index_of.insert(address, number);
        table.field_names.push_back(f.name);
        ids.push_back(number);
      }
      table.class_field_ids.push_back(ids);
    }
    table.field_names.shrink_to_fit();
  };
  const auto trace_lineages = [&] {
    table.lineage.resize(defs.size());
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, defs.size(), 256),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t i = range.begin(); i != range.end(); ++i) {
            ClassLineage& lineage = table.lineage[i];
            lineage.ancestry = ancestry_in(defs, defs[i].tag);
            for (const std::uint16_t t : lineage.ancestry) {
              if (t >= kFirstClassTag && std::size_t{t} - kFirstClassTag < defs.size())
                lineage.total_fields += defs[t - kFirstClassTag].fields.size();
            }
          }
        });
  };
  const auto index_names = [&] {
    // Real tables hold some thousands of classes, far below the 16-bit tags.
    if (defs.size() > std::numeric_limits<std::uint16_t>::max()) return;
    table.by_name.resize(defs.size());
    std::iota(table.by_name.begin(), table.by_name.end(), std::uint16_t{0});
    std::stable_sort(table.by_name.begin(), table.by_name.end(),
                     [&](std::uint16_t a, std::uint16_t b) { return defs[a].name < defs[b].name; });
  };
  tbb::parallel_invoke(number_fields, trace_lineages, index_names);
  table.id = next_table_id.fetch_add(1);
  return table;
}

}  // namespace

std::optional<std::uint16_t> ClassTable::tag_of(std::string_view name) const {
  // The index answers a name it holds. A name it does not find is looked for
  // in order: a table changed after it was built (a class renamed, one added)
  // may hold it all the same.
  if (by_name.size() == classes.size()) {
    const auto at = std::lower_bound(
        by_name.begin(), by_name.end(), name,
        [&](std::uint16_t i, std::string_view n) { return std::string_view(classes[i].name) < n; });
    if (at != by_name.end() && classes[*at].name == name) return classes[*at].tag;
  }
  for (const ClassDef& c : classes) {
    if (c.name == name) return c.tag;
  }
  return std::nullopt;
}

bool ClassTable::derives_from(std::uint16_t tag, std::uint16_t base_tag) const {
  const ClassLineage* l = lineage_of(tag);
  if (!l) return false;
  return std::find(l->ancestry.begin(), l->ancestry.end(), base_tag) != l->ancestry.end();
}

std::vector<std::uint16_t> ClassTable::ancestry(std::uint16_t tag) const {
  return ancestry_in(classes, tag);
}

bool ClassTable::has_32bit_element_ids() const {
  const auto tag = tag_of("Identifier");
  if (!tag) return false;
  bool has_id = false, has_id64 = false;
  for (const FieldDef& f : class_def(*tag)->fields) {
    has_id |= f.name_text() == "m_id";
    has_id64 |= f.name_text() == "m_id64";
  }
  return has_id && !has_id64;
}

RvtResult<ClassTable> parse_class_table(std::span<const std::uint8_t> data) {
  return parse_class_table(data, FieldNameTable::process());
}

RvtResult<ClassTable> parse_class_table(std::span<const std::uint8_t> data,
                                        FieldNameTable& kept_names) {
  // Isolated: callers read a file's table under that file's cache lock, and
  // a thread waiting here for the ranges must not take up another task of
  // theirs that asks for the same table.
  return tbb::this_task_arena::isolate([&]() -> RvtResult<ClassTable> {
    if (auto classes = parse_in_ranges(data, kept_names)) return build_table(std::move(*classes));
    Parser strict_parser(data, true, kept_names);
    auto strict = strict_parser.run();
    if (strict) return build_table(std::move(*strict));
    // Files saved before 2014 end a class's field list without a dictionary
    // count; their strict reading fails at the first class, so the structure
    // decides, not the release year. The second reading counts only when it
    // gets further than the strict one: read without dictionaries, a newer
    // table stops at the first zero count as if at an end mark, and a
    // damaged newer table must keep its strict error rather than shrink to
    // a class.
    Parser older_parser(data, false, kept_names);
    auto older = older_parser.run();
    if (older && older_parser.position() > strict_parser.position())
      return build_table(std::move(*older));
    return fail(RvtError::malformed(std::move(strict.error().message)));
  });
}

}  // namespace quelmar
