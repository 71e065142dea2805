/*
 * Reads and writes category labels as JSON strings, and sets of them as JSON arrays. A text read
 * is replaced by the static table's own label before it enters a set, so two different unknown
 * texts merge into one "Прочее" entry.
 */
#include "src/model/project_data/category_label.hpp"

#include "src/i18n/category_labels.hpp"
#include "src/model/project_data/project_data_codecs.hpp"

namespace dorvek {

bool CategoryLabelCodec::read(json::JsonReader& r, std::string_view& out) {
  std::string_view text;
  if (!r.read_string(text)) return false;
  out = static_category_label(text);
  return true;
}

bool CategorySetCodec::read(json::JsonReader& r, CategorySet& out) {
  // Cleared before anything is read, so a failed read leaves the set with just the labels ahead of
  // the error.
  out.clear();
  if (!r.begin_array("a sequence")) return false;
  json::JsonReader::Seq seq;
  for (;;) {
    switch (r.next_element(seq)) {
      case json::JsonReader::Step::Error: return false;
      case json::JsonReader::Step::End: return true;
      case json::JsonReader::Step::Item: break;
    }
    std::string_view label;
    if (!CategoryLabelCodec::read(r, label)) return false;
    out.insert(label);
  }
}

void CategorySetCodec::write(json::JsonWriter& w, const CategorySet& v) {
  w.begin_array();
  for (std::string_view label : v) w.string(label);
  w.end_array();
}

}  // namespace dorvek
