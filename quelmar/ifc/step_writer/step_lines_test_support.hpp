#pragma once

// Reads back the DATA lines of a written file for the tests: each entity's
// number, class and top-level attributes, so that tests check the file the
// way a STEP reader would see it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/ifc/step_writer/ifc4_products.hpp"

namespace quelmar::step_test {

struct Line {
  std::uint64_t id = 0;
  std::string cls;
  std::vector<std::string> attributes;  // top-level, as written
  std::vector<std::uint64_t> references;
  std::string text;
};

// Splits the top-level attributes of "CLASS(a,b,(c,d),'e,f')".
inline std::vector<std::string> split_attributes(std::string_view args) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  bool in_text = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const char c = args[i];
    if (in_text) {
      current += c;
      if (c == '\'') {
        if (i + 1 < args.size() && args[i + 1] == '\'') {
          current += args[++i];
        } else {
          in_text = false;
        }
      }
      continue;
    }
    if (c == '\'') in_text = true;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  out.push_back(current);
  return out;
}

inline std::vector<Line> data_lines(const std::string& file) {
  std::vector<Line> out;
  std::size_t at = file.find("\nDATA;\n");
  if (at == std::string::npos) return out;
  at += 7;
  while (at < file.size()) {
    const std::size_t end = file.find('\n', at);
    const std::string text = file.substr(at, end - at);
    at = end == std::string::npos ? file.size() : end + 1;
    if (text.empty() || text[0] != '#') break;
    Line line;
    line.text = text;
    const std::size_t eq = text.find('=');
    line.id = std::stoull(text.substr(1, eq - 1));
    const std::size_t open = text.find('(', eq);
    line.cls = text.substr(eq + 1, open - eq - 1);
    // Past the last ')' is ";".
    line.attributes =
        split_attributes(std::string_view(text).substr(open + 1, text.size() - open - 3));
    bool in_text = false;
    for (std::size_t i = open; i < text.size(); ++i) {
      if (text[i] == '\'') in_text = !in_text;
      if (!in_text && text[i] == '#') {
        std::size_t j = i + 1;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        line.references.push_back(std::stoull(text.substr(i + 1, j - i - 1)));
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Whether the first attribute of a line of this class is a GlobalId.
inline bool has_global_id(std::string_view cls) {
  return cls.starts_with("IFCREL") || cls == "IFCPROJECT" || cls == "IFCSITE" ||
         cls == "IFCBUILDING" || cls == "IFCBUILDINGSTOREY" || cls == "IFCPROPERTYSET" ||
         cls == "IFCOPENINGELEMENT" || cls == "IFCGRID" || ifc4_product_class(cls).has_value();
}

// The GlobalIds of the file in line order.
inline std::vector<std::string> global_ids(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines)
    if (has_global_id(l.cls)) out.push_back(l.attributes.front());
  return out;
}

inline std::map<std::string, std::size_t> class_counts(const std::vector<Line>& lines) {
  std::map<std::string, std::size_t> out;
  for (const Line& l : lines) ++out[l.cls];
  return out;
}

}  // namespace quelmar::step_test
