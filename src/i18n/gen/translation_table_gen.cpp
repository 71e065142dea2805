// Build-time generator of the compiled-in translation tables.
//
// Rows are kept in small text files (one per area of the editor) so that every
// area adds its own texts without touching anyone else's lines; this program
// merges them, sorts them in the byte order the lookups binary-search, refuses
// anything a lookup could trip over (a duplicate key, a missing language, a
// placeholder that the key does not have) and writes one C++ source.
//
// Row file format: a row is a quoted key on a line of its own followed by
// eleven lines "  <code> <quoted text>" in the fixed column order
// en de fr es pt it pl tr zh ja ko. Quoted texts use C escapes \" \\ \n \t.
// Lines starting with '#' and blank lines are ignored.
//
// Usage: translation_table_gen <output.cpp> --main <files...> --category <files...>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::array<const char*, 11> kColumns = {"en", "de", "fr", "es", "pt", "it",
                                                  "pl", "tr", "zh", "ja", "ko"};

struct Row {
  std::array<std::string, 12> cells;
  std::string origin;  // file:line of the key, for messages
};

[[noreturn]] void die(const std::string& where, const std::string& what) {
  std::cerr << where << ": error: " << what << "\n";
  std::exit(1);
}

// Reads one quoted text starting at line[pos] == '"'; returns the unescaped text.
std::string read_quoted(const std::string& line, std::size_t pos, const std::string& where) {
  if (pos >= line.size() || line[pos] != '"') die(where, "expected a quoted text");
  std::string out;
  std::size_t i = pos + 1;
  for (;; ++i) {
    if (i >= line.size()) die(where, "unterminated quoted text");
    char c = line[i];
    if (c == '"') break;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= line.size()) die(where, "dangling backslash");
    switch (line[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      default: die(where, std::string("unknown escape \\") + line[i]);
    }
  }
  for (std::size_t j = i + 1; j < line.size(); ++j) {
    if (line[j] != ' ' && line[j] != '\r') die(where, "text after the closing quote");
  }
  return out;
}

// The numbered placeholders a text fills, as the formatter reads them:
// "{{" and "}}" are literal braces, "{N}" with digits (optionally "+") is one.
std::multiset<unsigned long long> placeholders(const std::string& text) {
  std::multiset<unsigned long long> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
      ++i;
      continue;
    }
    if (text[i] != '{') continue;
    std::size_t close = text.find('}', i + 1);
    if (close == std::string::npos) continue;
    std::string inner = text.substr(i + 1, close - i - 1);
    std::size_t start = (!inner.empty() && inner[0] == '+') ? 1 : 0;
    if (start == inner.size() || inner.size() - start > 19) continue;
    bool digits = std::all_of(inner.begin() + start, inner.end(),
                              [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) continue;
    out.insert(std::stoull(inner.substr(start)));
    i = close;
  }
  return out;
}

std::set<unsigned long long> as_set(const std::multiset<unsigned long long>& m) {
  return {m.begin(), m.end()};
}

void read_rows(const std::string& path, std::vector<Row>& rows) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die(path, "cannot open");
  std::string line;
  int line_no = 0;
  Row* row = nullptr;
  std::size_t next_column = 0;
  auto where = [&] { return path + ":" + std::to_string(line_no); };
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '"') {
      if (row && next_column != kColumns.size()) die(row->origin, "row has too few languages");
      rows.emplace_back();
      row = &rows.back();
      row->origin = where();
      row->cells[0] = read_quoted(line, 0, where());
      next_column = 0;
      continue;
    }
    if (!row) die(where(), "translation before any key");
    std::size_t p = line.find_first_not_of(' ');
    if (p == std::string::npos || p == 0) die(where(), "expected an indented '<code> \"text\"'");
    if (next_column >= kColumns.size()) die(where(), "row has too many languages");
    std::string code = kColumns[next_column];
    if (line.compare(p, code.size(), code) != 0 || line.size() < p + code.size() + 2 ||
        line[p + code.size()] != ' ') {
      die(where(), "expected the language " + code + " here");
    }
    row->cells[next_column + 1] = read_quoted(line, p + code.size() + 1, where());
    ++next_column;
  }
  // A folder opens like a file but fails on the first read: without this
  // check it would count as a file without rows.
  if (in.bad()) die(path, "cannot read");
  if (row && next_column != kColumns.size()) die(row->origin, "row has too few languages");
}

void check_and_sort(std::vector<Row>& rows) {
  for (const Row& r : rows) {
    const auto key_places = placeholders(r.cells[0]);
    for (std::size_t c = 0; c < r.cells.size(); ++c) {
      if (r.cells[c].empty()) die(r.origin, "empty text");
      if (c > 0 && as_set(placeholders(r.cells[c])) != as_set(key_places)) {
        die(r.origin, std::string("placeholders of ") + kColumns[c - 1] + " differ from the key");
      }
    }
  }
  // std::string compares as unsigned bytes, the order the lookups rely on.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.cells[0] < b.cells[0]; });
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].cells[0] == rows[i - 1].cells[0]) {
      die(rows[i].origin, "duplicate key, first at " + rows[i - 1].origin);
    }
  }
}

std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "\"sv";
  return out;
}

void write_table(std::ostream& out, const char* name, const std::vector<Row>& rows) {
  out << "constexpr TranslationRow " << name << "[] = {\n";
  for (const Row& r : rows) {
    out << "    {{";
    for (std::size_t c = 0; c < r.cells.size(); ++c) {
      out << (c ? ", " : "") << literal(r.cells[c]);
    }
    out << "}},\n";
  }
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    die("translation_table_gen", "usage: <output.cpp> --main <files> --category <files>");
  std::vector<Row> main_rows, category_rows;
  std::vector<Row>* target = nullptr;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--main") {
      target = &main_rows;
    } else if (arg == "--category") {
      target = &category_rows;
    } else if (!target) {
      die(arg, "file given before --main or --category");
    } else {
      read_rows(arg, *target);
    }
  }
  check_and_sort(main_rows);
  check_and_sort(category_rows);
  // A category name that is also an interface text must read the same in
  // both tables, or the search order would change what the user sees.
  std::map<std::string, const Row*> by_key;
  for (const Row& r : main_rows) by_key[r.cells[0]] = &r;
  for (const Row& r : category_rows) {
    auto it = by_key.find(r.cells[0]);
    if (it != by_key.end() && it->second->cells != r.cells) {
      die(r.origin, "category row differs from the main-table row at " + it->second->origin);
    }
  }

  std::ostringstream out;
  out << "// Generated by translation_table_gen from src/i18n/rows; do not edit.\n"
      << "#include \"src/i18n/translation_tables.hpp\"\n\n"
      << "namespace dorvek {\nnamespace {\nusing namespace std::string_view_literals;\n\n";
  write_table(out, "kMainRows", main_rows);
  write_table(out, "kCategoryRows", category_rows);
  out << "}  // namespace\n\n"
      << "std::span<const TranslationRow> main_translation_table() { return kMainRows; }\n"
      << "std::span<const TranslationRow> category_translation_table() { return kCategoryRows; "
         "}\n\n"
      << "}  // namespace dorvek\n";
  // Rewrite only on change so that an unrelated re-run rebuilds nothing.
  std::string text = out.str();
  {
    std::ifstream old(argv[1], std::ios::binary);
    std::stringstream current;
    current << old.rdbuf();
    if (old && current.str() == text) return 0;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) die(argv[1], "cannot write");
  return 0;
}
