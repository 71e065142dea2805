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

  // Which classes of a scan are kept, by their position among the found
  // ones: with their fields, without them, or not at all. The scan finds
  // the same classes whatever is kept: each class's fields are read to
  // find where the next search starts.
  enum class Keep { Whole, NameAndTag, Nothing };

  template <class KeepOf>
  std::vector<SchemaClass> scan_classes(KeepOf keep_of) {
    std::vector<SchemaClass> classes;
    std::size_t x = 0;
    std::size_t found = 0;
    while (x + 2 < d_.size()) {
      const std::size_t n = u16(x);
      if (n < 3 || n > 60 || !class_name_at(x + 2, n, d_.size())) {
        ++x;
        continue;
      }
      std::size_t stop = 0;
      const Keep keep = keep_of(found++);
      SchemaClass c = read_class(x, n, stop, keep == Keep::Whole);
      if (keep != Keep::Nothing) classes.push_back(std::move(c));
      x = std::max(stop, x + 1);
    }
    return classes;
  }

  FormatsSchema run() {
    FormatsSchema schema;
    schema.classes = scan_classes([](std::size_t) { return Keep::Whole; });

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

  FormatsSchema run_scanned(const std::vector<bool>& kept) {
    FormatsSchema schema;
    schema.classes = scan_classes(
        [&](std::size_t i) { return i < kept.size() && kept[i] ? Keep::Whole : Keep::Nothing; });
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
      SchemaField field;
      field.name = text(p + 4, k);
      const std::size_t e = p + 4 + k;
      std::size_t next = e;
      if (auto type_text = type_text_at(e, region_end, next)) {
        type_names_.insert(*type_text);
        field.type_name = std::move(*type_text);
      }
      if (e < region_end) {
        field.type = parse_schema_type(d_.subspan(e, std::min(region_end, e + kTypeBytes) - e));
        if (const auto* compound = std::get_if<SchemaCompound>(&*field.type);
            compound && compound->type_name) {
          type_names_.insert(*compound->type_name);
          if (!field.type_name) field.type_name = compound->type_name;
        }
      }
      ++field_count;
      if (with_fields) c.fields.push_back(std::move(field));
      p = next;
    }
    stop = p;
    return c;
  }

  // A type text after a field name: a u32, else a u16, length at `e`.
  std::optional<std::string> type_text_at(std::size_t e, std::size_t region_end,
                                          std::size_t& end_of_text) const {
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
      end_of_text = start + g;
      const std::size_t first = t.find_first_not_of(' ');
      const std::size_t last = t.find_last_not_of(' ');
      return std::string(t.substr(first, last - first + 1));
    }
    return std::nullopt;
  }

  std::span<const std::uint8_t> d_;
  std::set<std::string> type_names_;
};

}  // namespace

FormatsSchema parse_formats_schema(std::span<const std::uint8_t> data) {
  return Scanner(data).run();
}

FormatsSchema parse_scanned_formats_classes(std::span<const std::uint8_t> data) {
  // First the names and tags of every class, then their fields for those
  // kept: a second reading of 64 KiB costs less than holding the fields of
  // every class, most of which no record can be a candidate of.
  std::vector<bool> kept;
  {
    Scanner heads(data);
    const std::vector<SchemaClass> all =
        heads.scan_classes([](std::size_t) { return Scanner::Keep::NameAndTag; });
    std::unordered_map<std::string_view, std::size_t> last_of_name;
    for (std::size_t i = 0; i < all.size(); ++i) last_of_name[all[i].name] = i;
    kept.assign(all.size(), false);
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!all[i].tag) continue;
      kept[i] = true;
      kept[last_of_name[all[i].name]] = true;
    }
  }
  return Scanner(data).run_scanned(kept);
}

std::unordered_map<std::string, const SchemaClass*> index_schema_classes(
    const std::vector<SchemaClass>& classes) {
  std::unordered_map<std::string, const SchemaClass*> index;
  for (const SchemaClass& c : classes) index[c.name] = &c;
  return index;
}

}  // namespace quelmar
