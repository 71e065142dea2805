#include "quelmar/schema/class_table.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <unordered_map>

#include <fmt/format.h>

#include "quelmar/base/endian.hpp"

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

class Parser {
 public:
  Parser(std::span<const std::uint8_t> data, bool has_dictionary, FieldNameTable& kept)
      : data_(data), has_dictionary_(has_dictionary), kept_(kept) {
    names_.reserve(16384);  // a real table has about 8,000 distinct field names
  }

  // How far the reading got, at its end mark or where it failed.
  std::size_t position() const { return pos_; }

  std::expected<std::vector<ClassDef>, Failure> run() {
    while (pos_ + 4 <= data_.size()) {
      auto tag = read_class_record(false, 0);
      if (!tag) return std::unexpected(std::move(tag.error()));
      if (!*tag) break;  // end mark
    }
    if (classes_.empty()) return std::unexpected(Failure{"class table: no classes"});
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
    const auto name = kept_.admit(*text);
    if (!name)
      return std::unexpected(Failure{
          fmt::format("class table: field name at {:#x} not kept: the {} names kept from the "
                      "files read before fill the process's name table",
                      start, kept_.limit())});
    names_.emplace(stored, *name);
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
    auto name = read_latin1(*name_length);
    if (!name) return std::unexpected(std::move(name.error()));
    if (classes_.size() >= kMaxClasses)
      return std::unexpected(Failure{
          fmt::format("class table: class {} at {:#x}: more than {} classes, tags would wrap",
                      *name, start, kMaxClasses)});
    const auto tag = static_cast<std::uint16_t>(classes_.size() + kFirstClassTag);
    if (is_inline && announced != tag)
      return std::unexpected(Failure{
          fmt::format("class table: nested class {} at {:#x}: announced tag {}, assigned {}", *name,
                      start, announced, tag)});
    const std::size_t index = classes_.size();
    ClassDef fresh;
    fresh.name = std::move(*name);
    fresh.tag = tag;
    fresh.lead_word = *lead;
    classes_.push_back(std::move(fresh));

    auto base = read_class_ref();
    if (!base) return std::unexpected(std::move(base.error()));
    auto info = read_u32();
    if (!info) return std::unexpected(std::move(info.error()));
    auto field_count = read_u32();
    if (!field_count) return std::unexpected(std::move(field_count.error()));
    if (*field_count > kMaxFieldsPerClass)
      return std::unexpected(Failure{fmt::format("class table: class {} at {:#x}: {} fields",
                                                 classes_[index].name, start, *field_count)});
    std::vector<FieldDef> fields;
    fields.reserve(
        std::min<std::size_t>(*field_count, (data_.size() - pos_) / kMinFieldRecordBytes));
    for (std::uint32_t i = 0; i < *field_count; ++i) {
      auto field = read_field_def(0);
      if (!field) return std::unexpected(std::move(field.error()));
      fields.push_back(std::move(*field));
    }
    if (has_dictionary_) {
      auto entries = read_u32();
      if (!entries) return std::unexpected(std::move(entries.error()));
      if (static_cast<std::uint64_t>(*entries) * 16 > data_.size() - pos_)
        return std::unexpected(Failure{fmt::format("class table: dict overrun at {:#x}", pos_)});
      pos_ += static_cast<std::size_t>(*entries) * 16;
    }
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
  std::size_t pos_ = 0;
  int inline_depth_ = 0;
  std::vector<ClassDef> classes_;
  std::unordered_map<std::string_view, FieldName> names_;
};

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

ClassTable build_table(std::vector<ClassDef> classes) {
  ClassTable table;
  table.classes = std::move(classes);
  // The parser grew the list by doubling; the table keeps it for as long as
  // the file is open.
  table.classes.shrink_to_fit();

  // The parser made one string object per distinct name, so the object
  // stands for the name here.
  std::unordered_map<const std::string*, std::uint32_t> index_of;
  table.class_field_ids.reserve(table.classes.size());
  for (const ClassDef& c : table.classes) {
    std::vector<std::uint32_t> ids;
    ids.reserve(c.fields.size());
    for (const FieldDef& f : c.fields) {
      const auto [it, inserted] =
          index_of.try_emplace(f.name.get(), static_cast<std::uint32_t>(table.field_names.size()));
      if (inserted) table.field_names.push_back(f.name);
      ids.push_back(it->second);
    }
    table.class_field_ids.push_back(std::move(ids));
  }

  table.lineage.reserve(table.classes.size());
  for (const ClassDef& c : table.classes) {
    ClassLineage lineage;
    lineage.ancestry = ancestry_in(table.classes, c.tag);
    for (const std::uint16_t t : lineage.ancestry) {
      if (t >= kFirstClassTag && std::size_t{t} - kFirstClassTag < table.classes.size())
        lineage.total_fields += table.classes[t - kFirstClassTag].fields.size();
    }
    table.lineage.push_back(std::move(lineage));
  }
  // Real tables hold some thousands of classes, far below the 16-bit tags.
  if (table.classes.size() <= std::numeric_limits<std::uint16_t>::max()) {
    table.by_name.resize(table.classes.size());
    std::iota(table.by_name.begin(), table.by_name.end(), std::uint16_t{0});
    std::stable_sort(table.by_name.begin(), table.by_name.end(),
                     [&](std::uint16_t a, std::uint16_t b) {
                       return table.classes[a].name < table.classes[b].name;
                     });
  }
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

const ClassDef* ClassTable::class_def(std::uint16_t tag) const {
  if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= classes.size()) return nullptr;
  return &classes[tag - kFirstClassTag];
}

const ClassLineage* ClassTable::lineage_of(std::uint16_t tag) const {
  if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= lineage.size()) return nullptr;
  return &lineage[tag - kFirstClassTag];
}

const std::vector<std::uint32_t>* ClassTable::field_ids_of(std::uint16_t tag) const {
  if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= class_field_ids.size())
    return nullptr;
  return &class_field_ids[tag - kFirstClassTag];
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
  Parser strict_parser(data, true, kept_names);
  auto strict = strict_parser.run();
  if (strict) return build_table(std::move(*strict));
  // Files saved before 2014 end a class's field list without a dictionary
  // count; their strict reading fails at the first class, so the structure
  // decides, not the release year. The second reading counts only when it
  // gets further than the strict one: read without dictionaries, a newer
  // table stops at the first zero count as if at an end mark, and a damaged
  // newer table must keep its strict error rather than shrink to a class.
  Parser older_parser(data, false, kept_names);
  auto older = older_parser.run();
  if (older && older_parser.position() > strict_parser.position())
    return build_table(std::move(*older));
  return fail(RvtError::malformed(std::move(strict.error().message)));
}

}  // namespace quelmar
