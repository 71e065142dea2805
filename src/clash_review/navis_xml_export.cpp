/*
 * Builds a clash-test XML document in one string, front to back: a fixed header, the rows gathered
 * into groups, a fixed tail. Text from the model, the rows and the reviews goes through
 * put_escaped, while tags and fixed words are put as they stand. One Writer serves all groups and
 * looks up the review and the two elements of a row while writing it. Lengths held in feet become
 * metres on the way out. The text cursor writes into the string and has to be finished before that
 * string is handed back.
 */
#include "src/clash_review/navis_xml_export.hpp"

#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "quelmar/base/units.hpp"
#include "src/clash_review/category_label_memo.hpp"
#include "src/clash_review/element_lookup_cursor.hpp"
#include "src/clash_review/text_cursor.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;

std::string_view test_type_name(ClashKind kind) {
  switch (kind) {
    case ClashKind::Hard: return "hard";
    case ClashKind::Inside: return "hard_conservative";
    case ClashKind::Clearance: return "clearance";
    case ClashKind::Duplicate: return "duplicate";
  }
  // Reached just for a value outside the listed enumerators, since each case above returns.
  return "hard";
}

std::string_view status_name(ClashStatus status) {
  switch (status) {
    case ClashStatus::New: return "new";
    case ClashStatus::Active: return "active";
    case ClashStatus::Reviewed: return "reviewed";
    case ClashStatus::Approved: return "approved";
    case ClashStatus::Resolved: return "resolved";
  }
  return "new";
}

// Copies the text in runs that break at the five reserved characters: "a&b" goes out as "a", the
// entity, then "b". Looking at single bytes works for UTF-8, because the bytes of a multi-byte
// character are 0x80 or above and can't equal any of the five.
void put_escaped(TextCursor& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&apos;"; break;
      // Continues the for loop, not the switch, so an ordinary character just lengthens the
      // current run.
      default: continue;
    }
    out.put(text.substr(from, i - from));
    out.put(entity);
    from = i + 1;
  }
  out.put(text.substr(from));
}

// The deepest request is 14 + 8 = 22 spaces, for a smart tag inside a named group. substr would
// silently cut a count beyond the literal's length, so deeper nesting needs a longer literal.
void indent(TextCursor& out, int spaces) {
  constexpr std::string_view kSpaces = "                        ";
  out.put(kSpaces.substr(0, static_cast<std::size_t>(spaces)));
}

class Writer {
 public:
  // Keeps references to all three arguments, so they must outlive the writer.
  Writer(TextCursor& out, const Model& model, const ClashReviewMap& reviews)
      : out_(out), model_(model), reviews_(reviews), elements_a_(model), elements_b_(model) {}

  void result(const ClashExportRow& row, int at) {
    const quelmar::ClashFields& f = row.hit.fields;
    const ClashKind kind = review_kind(f.kind);
    // Null when the clash has no review; it is then written as "new" and without comments.
    const ClashReviewRecord* record = find_clash_review(reviews_, clash_key_of(row.hit));
    // The sign tells a gap from an overlap: a clearance of 0.1 ft is written as 0.0305, a
    // penetration of 0.1 ft as -0.0305. Import drops the sign and goes by the kind of the test.
    const double distance =
        kind == ClashKind::Clearance ? f.distance * kMetresPerFoot : -f.depth * kMetresPerFoot;
    indent(out_, at);
    out_.put("<clashresult name=\"");
    put_escaped(out_, row.name);
    out_.put("\" status=\"");
    out_.put(status_name(record ? record->status : ClashStatus::New));
    out_.put("\" distance=\"");
    out_.put_fixed(distance, 4);
    out_.put("\">\n");
    indent(out_, at + 2);
    out_.put("<clashpoint>\n");
    indent(out_, at + 4);
    out_.put("<pos3f x=\"");
    out_.put_fixed(f.point[0] * kMetresPerFoot, 4);
    out_.put("\" y=\"");
    out_.put_fixed(f.point[1] * kMetresPerFoot, 4);
    out_.put("\" z=\"");
    out_.put_fixed(f.point[2] * kMetresPerFoot, 4);
    out_.put("\"/>\n");
    indent(out_, at + 2);
    out_.put("</clashpoint>\n");
    // The done mark has no element of its own, so it travels as a first comment by the person who
    // set it. Import reads it back as an ordinary comment.
    if (record && (record->done || !record->comments.empty())) {
      indent(out_, at + 2);
      out_.put("<comments>\n");
      if (record->done) {
        comment_line(at + 4, record->done_by, "Сделано (", record->done_at, ")");
      }
      for (const ClashComment& comment : record->comments) {
        comment_line(at + 4, comment.author, "", comment.text, "");
      }
      indent(out_, at + 2);
      out_.put("</comments>\n");
    }
    indent(out_, at + 2);
    out_.put("<clashobjects>\n");
    object(elements_a_, row.hit.a, at);
    object(elements_b_, row.hit.b, at);
    indent(out_, at + 2);
    out_.put("</clashobjects>\n");
    indent(out_, at);
    out_.put("</clashresult>\n");
  }

 private:
  // Only user and body are escaped; before and after go out raw, so pass fixed text without
  // reserved characters there.
  void comment_line(int at, std::string_view user, std::string_view before, std::string_view body,
                    std::string_view after) {
    indent(out_, at);
    out_.put("<comment><user>");
    put_escaped(out_, user);
    out_.put("</user><body>");
    out_.put(before);
    put_escaped(out_, body);
    out_.put(after);
    out_.put("</body></comment>\n");
  }

  void object(ElementLookupCursor& elements, std::int64_t id, int at) {
    const Element* element = elements.find(id);
    // An id that is not in the model still gets a full object, with a general label as its layer
    // and an empty name, so both sides of the clash stay present and in order.
    const std::string_view layer = element ? categories_.label(element->ifc) : tr("Элемент");
    const std::string_view name = element ? std::string_view(element->name) : std::string_view();
    indent(out_, at + 4);
    out_.put("<clashobject>\n");
    indent(out_, at + 6);
    // Import takes the element id from this attribute, the category from the layer, and the name
    // and source file from the two smart tags. Changing one of these labels breaks reading the
    // file back.
    out_.put("<objectattribute><name>Element ID</name><value>");
    out_.put_integer(id);
    out_.put("</value></objectattribute>\n");
    indent(out_, at + 6);
    out_.put("<layer>");
    put_escaped(out_, layer);
    out_.put("</layer>\n");
    indent(out_, at + 6);
    out_.put("<smarttags>\n");
    indent(out_, at + 8);
    out_.put("<smarttag><name>Item Name</name><value>");
    put_escaped(out_, name);
    out_.put("</value></smarttag>\n");
    indent(out_, at + 8);
    out_.put("<smarttag><name>Item Source File</name><value>");
    put_escaped(out_, model_.name);
    out_.put(".rvt</value></smarttag>\n");
    indent(out_, at + 6);
    out_.put("</smarttags>\n");
    indent(out_, at + 4);
    out_.put("</clashobject>\n");
  }

  TextCursor& out_;
  const Model& model_;
  const ClashReviewMap& reviews_;
  CategoryLabelMemo categories_;
  ElementLookupCursor elements_a_, elements_b_;
};

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  {
    TextCursor cursor(out);  // its end is set when it goes
    put_escaped(cursor, text);
  }
  return out;
}

std::string export_navisworks_clash_xml(const Model& model, std::string_view test_name,
                                        double tolerance_mm, std::span<const ClashExportRow> rows,
                                        const ClashReviewMap& reviews) {
  std::string text;
  text.reserve(rows.size() * 640 + 512);
  TextCursor out(text);
  out.put(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<exchange units=\"m\">\n  <batchtest name=\"");
  put_escaped(out, model.name);
  out.put("\" internal_name=\"DORVEK\">\n    <clashtests>\n      <clashtest name=\"");
  put_escaped(out, test_name);
  // A test holds one type, and import gives it to all results of that test. Without rows there is
  // no first kind to ask, so Hard stands in.
  const ClashKind first_kind =
      rows.empty() ? ClashKind::Hard : review_kind(rows.front().hit.fields.kind);
  out.put("\" test_type=\"");
  out.put(test_type_name(first_kind));
  out.put("\" status=\"ok\" tolerance=\"");
  out.put_fixed(tolerance_mm / 1000.0, 4);
  out.put("\">\n");
  out.put("        <clashresults>\n");

  // Groups in the order of their first rows; a handful per report, so a
  // linear scan over the groups seen beats a map.
  struct Group {
    // Views the group text of a row, and the pointers below refer to the caller's rows; both hold
    // because the span's data outlives this call.
    std::string_view text;
    std::vector<const ClashExportRow*> rows;
  };
  std::vector<Group> groups;
  for (const ClashExportRow& row : rows) {
    Group* group = nullptr;
    for (Group& g : groups) {
      if (g.text == row.group) {
        group = &g;
        break;
      }
    }
    // The pointer is used just for the push below and looked up again for the next row, because a
    // growing vector may move its groups.
    if (!group) group = &groups.emplace_back(Group{row.group, {}});
    group->rows.push_back(&row);
  }
  Writer writer(out, model, reviews);
  for (const Group& group : groups) {
    // Groups are compared by exact text, so "" and " " are two groups here, yet both count as
    // blank and are written without a wrapper.
    const bool named = !trim_unicode_whitespace(group.text).empty();
    if (named) {
      out.put("          <clashgroup name=\"");
      put_escaped(out, group.text);
      out.put("\" status=\"active\">\n            <clashresults>\n");
    }
    // A named group adds two levels of nesting, hence 14 spaces instead of 10.
    for (const ClashExportRow* row : group.rows) writer.result(*row, named ? 14 : 10);
    if (named) out.put("            </clashresults>\n          </clashgroup>\n");
  }
  out.put(
      "        </clashresults>\n      </clashtest>\n    </clashtests>\n  "
      "</batchtest>\n</exchange>\n");
  // The cursor is still alive at the return, so the string's end has to be set here and not left
  // to the cursor's destructor.
  out.finish();
  return text;
}

}  // namespace dorvek
