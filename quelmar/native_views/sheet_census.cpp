#include "quelmar/native_views/sheet_census.hpp"

#include <new>
#include <variant>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/schema/class_list.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

bool positive(std::optional<std::int64_t> id) { return id && *id >= 1; }

std::optional<std::int64_t> sheet_viewport(const Object& root) {
  if (const auto id = field_element_id(root, "m_sheetViewportElemId")) return id;
  // Either list form: the open hands over roots whose id lists come packed.
  const ArchiveValue* ids = root.field("m_sheetViewportElemIds");
  if (list_item_count(ids) != 1) return std::nullopt;
  std::optional<std::int64_t> only;
  for_each_list_item(ids, [&](const ArchiveValue& item) {
    only = element_id_of_value(item);
    return false;
  });
  return only;
}

}  // namespace

SheetCensus::SheetCensus(const ClassTable& classes) {
  filter_.tags[0] = classes.tag_of("DBViewDrafting");
  filter_.class_flags.assign(classes.classes.size(), 0);
  kinds_.resize(kFirstClassTag + classes.classes.size());
  for (std::size_t i = 0; i < classes.classes.size(); ++i) {
    const std::string_view name = classes.classes.name_of(i);
    const TagKind kind{SheetLinkFacts::root_kind(name), name == "DBViewDrafting"};
    kinds_[kFirstClassTag + i] = kind;
    if (kind.link != SheetLinkFacts::RootKind::None) filter_.class_flags[i] = 1;
  }
}

SheetLayout SheetCensus::layout_of(const ReportedSheet& sheet) const {
  return links_.layout_of(sheet.id, sheet.drawing, sheet.sheet_viewport);
}

namespace {

// What the census takes of one root. Those that carry nothing but their
// kind (a family instance no view owns, the last copy of a deleted element)
// are each one object shared by every root that gives it, which the delete
// of a holder leaves alone: a heap block apiece was one for each placed
// component of a project. Reading a shared fact writes nothing to it.
struct CensusFacts final : RootFacts {
  SheetLinkFacts::Fact link;
  std::optional<ReportedSheet> sheet;
  bool shared = false;

  CensusFacts() = default;
  constexpr explicit CensusFacts(SheetLinkFacts::Fact shared_fact)
      : link(shared_fact), shared(true) {}

  static void operator delete(CensusFacts* facts, std::destroying_delete_t) {
    if (facts->shared) return;
    facts->~CensusFacts();
    ::operator delete(facts);
  }
};

constinit CensusFacts deleted_facts{SheetLinkFacts::Deleted{}};
constinit CensusFacts unowned_instance_facts{SheetLinkFacts::Instance{}};

// The sheet a drafting view's root makes, when it is one.
std::optional<ReportedSheet> sheet_of(std::int64_t id, const Object& root) {
  if (field_element_id(root, "m_id") != id) return std::nullopt;
  if (positive(field_element_id(root, "m_famId")) ||
      positive(field_element_id(root, "m_unplacedOwnerId")))
    return std::nullopt;
  if (const auto* moribund = root.field("m_moribund");
      moribund && moribund->is<av::Bool>() && moribund->get_if<av::Bool>()->value)
    return std::nullopt;
  if (const auto* templ = root.field("m_isTemplate");
      templ && templ->is<av::Bool>() && templ->get_if<av::Bool>()->value)
    return std::nullopt;
  const std::string* name = text_field(root, "m_viewName");
  const std::string* number = text_field(root, "m_sheetNumber");
  if (!name || !number || number->empty() || !text_field(root, "m_drawnBy")) return std::nullopt;
  const auto drawing = field_element_id(root, "m_dbDrawingId");
  const auto viewport = sheet_viewport(root);
  if (!drawing || !viewport) return std::nullopt;
  return ReportedSheet{id,
                       *number,
                       *name,
                       *text_field(root, "m_drawnBy"),
                       *drawing,
                       *viewport,
                       positive_field_element_id(root, "m_sheetCollectionId")};
}

}  // namespace

std::unique_ptr<RootFacts> SheetCensus::take_root(std::int64_t id, const Object& root) const {
  // A tag that names no class of the table gives nothing.
  if (root.tag < kFirstClassTag || root.tag >= kinds_.size()) return nullptr;
  const TagKind kind = kinds_[root.tag];
  SheetLinkFacts::Fact link = SheetLinkFacts::fact_of(id, kind.link, root);
  std::optional<ReportedSheet> sheet;
  if (kind.drafting) sheet = sheet_of(id, root);
  if (!sheet) {
    // Read in record order, a fact that is none does nothing and one of an
    // instance no view owns only drops what an earlier copy of it left:
    // neither needs a block of its own.
    if (std::holds_alternative<std::monostate>(link)) return nullptr;
    if (std::holds_alternative<SheetLinkFacts::Deleted>(link))
      return std::unique_ptr<RootFacts>(&deleted_facts);
    if (const auto* instance = std::get_if<SheetLinkFacts::Instance>(&link);
        instance && instance->owner_view <= 0)
      return std::unique_ptr<RootFacts>(&unowned_instance_facts);
  }
  auto facts = std::make_unique<CensusFacts>();
  facts->link = std::move(link);
  facts->sheet = std::move(sheet);
  return facts;
}

void SheetCensus::read_root_facts(std::int64_t id, RootFacts& facts) {
  auto& taken = static_cast<CensusFacts&>(facts);
  links_.read(id, std::move(taken.link));
  // A copy that is no sheet leaves the sheet an earlier copy made.
  if (taken.sheet) sheets.insert_or_assign(id, std::move(*taken.sheet));
}

void SheetCensus::read_native_sheet(std::int64_t id, const Object& root) {
  if (auto facts = take_root(id, root)) read_root_facts(id, *facts);
}

}  // namespace quelmar
