#include "src/clash_review/navis_xml_export.hpp"

#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "src/clash_review/fixed_number_text.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr double kMetresPerFoot = 0.3048;

std::string_view test_type_name(ClashKind kind) {
  switch (kind) {
    case ClashKind::Hard: return "hard";
    case ClashKind::Inside: return "hard_conservative";
    case ClashKind::Clearance: return "clearance";
    case ClashKind::Duplicate: return "duplicate";
  }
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

void append_escaped(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&apos;"; break;
      default: continue;
    }
    out.append(text, from, i - from);
    out += entity;
    from = i + 1;
  }
  out.append(text, from);
}

void indent(std::string& out, int spaces) { out.append(static_cast<std::size_t>(spaces), ' '); }

class Writer {
 public:
  Writer(std::string& out, const Model& model, const ClashReviewMap& reviews)
      : out_(out), model_(model), reviews_(reviews) {}

  void result(const ClashExportRow& row, int at) {
    const quelmar::ClashFields& f = row.hit.fields;
    const ClashKind kind = review_kind(f.kind);
    const ClashReviewRecord* record = find_clash_review(reviews_, clash_key_of(row.hit));
    const double distance =
        kind == ClashKind::Clearance ? f.distance * kMetresPerFoot : -f.depth * kMetresPerFoot;
    indent(out_, at);
    out_ += "<clashresult name=\"";
    append_escaped(out_, row.name);
    out_ += "\" status=\"";
    out_ += status_name(record ? record->status : ClashStatus::New);
    out_ += "\" distance=\"";
    append_fixed(out_, distance, 4);
    out_ += "\">\n";
    indent(out_, at + 2);
    out_ += "<clashpoint>\n";
    indent(out_, at + 4);
    out_ += "<pos3f x=\"";
    append_fixed(out_, f.point[0] * kMetresPerFoot, 4);
    out_ += "\" y=\"";
    append_fixed(out_, f.point[1] * kMetresPerFoot, 4);
    out_ += "\" z=\"";
    append_fixed(out_, f.point[2] * kMetresPerFoot, 4);
    out_ += "\"/>\n";
    indent(out_, at + 2);
    out_ += "</clashpoint>\n";
    if (record && (record->done || !record->comments.empty())) {
      indent(out_, at + 2);
      out_ += "<comments>\n";
      if (record->done) {
        comment_line(at + 4, record->done_by, "Сделано (", record->done_at, ")");
      }
      for (const ClashComment& comment : record->comments) {
        comment_line(at + 4, comment.author, "", comment.text, "");
      }
      indent(out_, at + 2);
      out_ += "</comments>\n";
    }
    indent(out_, at + 2);
    out_ += "<clashobjects>\n";
    object(row.hit.a, at);
    object(row.hit.b, at);
    indent(out_, at + 2);
    out_ += "</clashobjects>\n";
    indent(out_, at);
    out_ += "</clashresult>\n";
  }

 private:
  void comment_line(int at, std::string_view user, std::string_view before, std::string_view body,
                    std::string_view after) {
    indent(out_, at);
    out_ += "<comment><user>";
    append_escaped(out_, user);
    out_ += "</user><body>";
    out_ += before;
    append_escaped(out_, body);
    out_ += after;
    out_ += "</body></comment>\n";
  }

  void object(std::int64_t id, int at) {
    const Element* element = model_.element(id);
    const std::string_view layer =
        element ? category_label_for_ifc_class(element->ifc) : tr("Элемент");
    const std::string_view name = element ? std::string_view(element->name) : std::string_view();
    indent(out_, at + 4);
    out_ += "<clashobject>\n";
    indent(out_, at + 6);
    out_ += "<objectattribute><name>Element ID</name><value>";
    append_integer(out_, id);
    out_ += "</value></objectattribute>\n";
    indent(out_, at + 6);
    out_ += "<layer>";
    append_escaped(out_, layer);
    out_ += "</layer>\n";
    indent(out_, at + 6);
    out_ += "<smarttags>\n";
    indent(out_, at + 8);
    out_ += "<smarttag><name>Item Name</name><value>";
    append_escaped(out_, name);
    out_ += "</value></smarttag>\n";
    indent(out_, at + 8);
    out_ += "<smarttag><name>Item Source File</name><value>";
    append_escaped(out_, model_.name);
    out_ += ".rvt</value></smarttag>\n";
    indent(out_, at + 6);
    out_ += "</smarttags>\n";
    indent(out_, at + 4);
    out_ += "</clashobject>\n";
  }

  std::string& out_;
  const Model& model_;
  const ClashReviewMap& reviews_;
};

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string export_navisworks_clash_xml(const Model& model, std::string_view test_name,
                                        double tolerance_mm, std::span<const ClashExportRow> rows,
                                        const ClashReviewMap& reviews) {
  std::string out;
  out.reserve(rows.size() * 640 + 512);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<exchange units=\"m\">\n  <batchtest name=\"";
  append_escaped(out, model.name);
  out += "\" internal_name=\"DORVEK\">\n    <clashtests>\n      <clashtest name=\"";
  append_escaped(out, test_name);
  const ClashKind first_kind =
      rows.empty() ? ClashKind::Hard : review_kind(rows.front().hit.fields.kind);
  fmt::format_to(std::back_inserter(out),
                 "\" test_type=\"{}\" status=\"ok\" tolerance=\"{:.4f}\">\n",
                 test_type_name(first_kind), tolerance_mm / 1000.0);
  out += "        <clashresults>\n";

  // Groups in the order of their first rows; a handful per report, so a
  // linear scan over the groups seen beats a map.
  struct Group {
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
    if (!group) group = &groups.emplace_back(Group{row.group, {}});
    group->rows.push_back(&row);
  }
  Writer writer(out, model, reviews);
  for (const Group& group : groups) {
    const bool named = !trim_unicode_whitespace(group.text).empty();
    if (named) {
      out += "          <clashgroup name=\"";
      append_escaped(out, group.text);
      out += "\" status=\"active\">\n            <clashresults>\n";
    }
    for (const ClashExportRow* row : group.rows) writer.result(*row, named ? 14 : 10);
    if (named) out += "            </clashresults>\n          </clashgroup>\n";
  }
  out +=
      "        </clashresults>\n      </clashtest>\n    </clashtests>\n  "
      "</batchtest>\n</exchange>\n";
  return out;
}

}  // namespace dorvek
