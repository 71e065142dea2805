#include "quelmar/schema/formats_schema.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kClassRegionBytes = 4096;
constexpr std::size_t kTypeBytes = 32;

bool is_upper(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }
bool is_word(std::uint8_t b) {
  return is_upper(b) || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_';
}

class Scanner {
 public:
  explicit Scanner(std::span<const std::uint8_t> data)
      : d_(data.first(std::min(data.size(), kFormatsScanBytes))) {}

  // Every class found, with its fields or without them: the scan finds the
  // same classes either way, since each class's fields are read to find
  // where the next search starts.
  std::vector<SchemaClass> scan_classes(bool with_fields) {
    std::vector<SchemaClass> classes;
    std::size_t x = 0;
    while (x + 2 < d_.size()) {
      const std::size_t n = u16(x);
      if (n < 3 || n > 60 || !class_name_at(x + 2, n, d_.size())) {
        ++x;
        continue;
      }
      std::size_t stop = 0;
      classes.push_back(read_class(x, n, stop, with_fields));
      x = std::max(stop, x + 1);
    }
    return classes;
  }

  FormatsSchema run() {
    FormatsSchema schema;
    schema.classes = scan_classes(true);

    std::set<std::string> found, missing;
    for (const SchemaClass& c : schema.classes) found.insert(c.name);
    for (const SchemaClass& c : schema.classes) {
      if (c.base_name && !found.contains(*c.base_name)) missing.insert(*c.base_name);
    }
    for (const std::string& name : missing) {
      SchemaClass placeholder;
      placeholder.name = name;
      placeholder.placeholder = true;
      schema.classes.push_back(std::move(placeholder));
    }
    finish(schema);
    return schema;
  }

  // The `kept` of the classes a scan found (`found`, as `scan_classes`
  // gives them), read again where they stand with their fields, and the
  // type names of the whole scan: the scan's resynchronising byte by byte
  // was most of a second one, which finds the same classes at the same
  // places.
  FormatsSchema read_kept(const std::vector<SchemaClass>& found, const std::vector<bool>& kept) {
    FormatsSchema schema;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (!kept[i]) continue;
      std::size_t stop = 0;
      schema.classes.push_back(read_class(found[i].offset, found[i].name.size(), stop, true));
    }
    finish(schema);
    return schema;
  }

 private:
  void finish(FormatsSchema& schema) const {
    schema.type_names.assign(type_names_.begin(), type_names_.end());
    // Exact: lists grown one by one hold up to twice their room, and the
    // scanned classes are held beside the class table for as long as their
    // file is open.
    schema.classes.shrink_to_fit();
    for (SchemaClass& c : schema.classes) c.fields.shrink_to_fit();
  }

  std::uint16_t u16(std::size_t at) const { return load_u16le(d_.data() + at); }
  std::uint32_t u32(std::size_t at) const { return load_u32le(d_.data() + at); }
  std::string text(std::size_t at, std::size_t length) const {
    return std::string(reinterpret_cast<const char*>(d_.data() + at), length);
  }

  // `length` bytes at `at`, ending at or before `end`: an upper-case letter,
  // then letters, digits or "_".
  bool class_name_at(std::size_t at, std::size_t length, std::size_t end) const {
    if (at + length > end || !is_upper(d_[at])) return false;
    return std::all_of(d_.begin() + at + 1, d_.begin() + at + length, is_word);
  }

  // `with_fields` false reads the fields all the same (the declared count
  // and where the class ends depend on them) but keeps none.
  SchemaClass read_class(std::size_t x, std::size_t n, std::size_t& stop, bool with_fields) {
    const std::size_t limit = d_.size();
    SchemaClass c;
    c.name = text(x + 2, n);
    c.offset = x;
    const std::size_t l = x + 2 + n;
    std::size_t start = l;
    if (l + 2 <= limit && (u16(l) & 0x8000)) {
      c.tag = static_cast<std::uint16_t>(u16(l) & 0x7FFF);
      start = l + 2;
      if (l + 6 <= limit && u16(l + 2) == 0) {
        const std::size_t m = u16(l + 4);
        const std::size_t p = l + 6 + m;
        if (m >= 3 && m <= 40 && class_name_at(l + 6, m, limit) && p + 10 <= limit &&
            !(u16(p) & 0x8000) && u32(p + 2) <= 200 && u32(p + 2) == u32(p + 6)) {
          c.base_name = text(l + 6, m);
          c.declared_field_count = u32(p + 2);
          if (u16(p) != 0) c.inline_base_ref = u16(p);
          start = p + 10;
        }
      }
    }

    const std::size_t region_end = std::min(limit, start + kClassRegionBytes);
    std::size_t p = start;
    std::size_t field_count = 0;
    for (;;) {
      if (p + 4 >= region_end) break;
      if (c.declared_field_count && field_count >= *c.declared_field_count) break;
      const std::size_t next_name = u16(p);
      if (next_name >= 4 && next_name <= 60 && class_name_at(p + 2, next_name, region_end)) break;
      const std::size_t k = u32(p);
      if (k < 2 || k > 60 || p + 4 + k > region_end ||
          !std::all_of(d_.begin() + p + 4, d_.begin() + p + 4 + k, is_word)) {
        ++p;
        continue;
      }
      const std::size_t name_at = p + 4;
      const std::size_t e = name_at + k;
      const std::optional<std::string_view> type_text = type_text_at(e, region_end);
      ++field_count;
      p = type_text ? end_of(*type_text) : e;
      // A field not kept is read for where it ends and its type names alone:
      // nearly all of a scan's fields are of
      // classes it does not keep, and each built as a field cost a few strings.
      if (!with_fields) {
        if (type_text) add_type_name(trimmed(*type_text));
        if (e < region_end) add_compound_type_name(parse_schema_type(type_bytes(e, region_end)));
        continue;
      }
      SchemaField field;
      field.name = text(name_at, k);
      if (type_text) {
        field.type_name = std::string(trimmed(*type_text));
        add_type_name(*field.type_name);
      }
      if (e < region_end) {
        field.type = parse_schema_type(type_bytes(e, region_end));
        if (const auto* compound = std::get_if<SchemaCompound>(&*field.type);
            compound && compound->type_name) {
          add_type_name(*compound->type_name);
          if (!field.type_name) field.type_name = compound->type_name;
        }
      }
      c.fields.push_back(std::move(field));
    }
    stop = p;
    return c;
  }

  std::span<const std::uint8_t> type_bytes(std::size_t e, std::size_t region_end) const {
    return d_.subspan(e, std::min(region_end, e + kTypeBytes) - e);
  }
  std::size_t end_of(std::string_view in_data) const {
    return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(in_data.data()) -
                                    d_.data()) +
           in_data.size();
  }
  static std::string_view trimmed(std::string_view t) {
    const std::size_t first = t.find_first_not_of(' ');
    const std::size_t last = t.find_last_not_of(' ');
    return t.substr(first, last - first + 1);
  }
  void add_type_name(std::string_view name) {
    if (const auto at = type_names_.lower_bound(name); at == type_names_.end() || *at != name)
      type_names_.emplace_hint(at, name);
  }
  void add_compound_type_name(const SchemaType& type) {
    if (const auto* compound = std::get_if<SchemaCompound>(&type); compound && compound->type_name)
      add_type_name(*compound->type_name);
  }

  // A type text after a field name, as it stands in the data: a u32, else
  // a u16, length at `e`.
  std::optional<std::string_view> type_text_at(std::size_t e, std::size_t region_end) const {
    for (const std::size_t width : {4u, 2u}) {
      const std::size_t start = e + width;
      if (start >= region_end) continue;
      const std::size_t g = width == 4 ? u32(e) : u16(e);
      if (g < 3 || g > 120 || start + g > region_end) continue;
      const std::string_view t(reinterpret_cast<const char*>(d_.data() + start), g);
      if (!std::all_of(t.begin(), t.end(), [](char ch) {
            const auto b = static_cast<std::uint8_t>(ch);
            return is_word(b) || std::string_view(" &()*,:<>[]").find(ch) != std::string_view::npos;
          }))
        continue;
      const bool upper = std::any_of(t.begin(), t.end(), [](char ch) { return is_upper(ch); });
      if (!upper && t.find("std::") == std::string_view::npos &&
          t.find("int") == std::string_view::npos && t.find("double") == std::string_view::npos &&
          t.find("long") == std::string_view::npos)
        continue;
      return t;
    }
    return std::nullopt;
  }

  std::span<const std::uint8_t> d_;
  std::set<std::string, std::less<>> type_names_;
};

}  // namespace

FormatsSchema parse_formats_schema(std::span<const std::uint8_t> data) {
  return Scanner(data).run();
}

FormatsSchema parse_scanned_formats_classes(std::span<const std::uint8_t> data) {
  // First the names and tags of every class, then their fields for those
  // kept: reading the kept ones again costs less than holding the fields of
  // every class, most of which no record can be a candidate of.
  Scanner scanner(data);
  const std::vector<SchemaClass> all = scanner.scan_classes(false);
  std::vector<bool> kept(all.size(), false);
  {
    std::unordered_map<std::string_view, std::size_t> last_of_name;
    for (std::size_t i = 0; i < all.size(); ++i) last_of_name[all[i].name] = i;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!all[i].tag) continue;
      kept[i] = true;
      kept[last_of_name[all[i].name]] = true;
    }
  }
  return scanner.read_kept(all, kept);
}

std::unordered_map<std::string, const SchemaClass*> index_schema_classes(
    const std::vector<SchemaClass>& classes) {
  std::unordered_map<std::string, const SchemaClass*> index;
  for (const SchemaClass& c : classes) index[c.name] = &c;
  return index;
}

}  // namespace quelmar
