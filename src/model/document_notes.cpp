#include "src/model/document_notes.hpp"

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/native_notes/rtf_text.hpp"
#include "quelmar/native_notes/saved_rtf.hpp"
#include "quelmar/native_notes/simple_rtf.hpp"
#include "quelmar/native_records/floor_plan_lookup.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace dorvek {
namespace {

// "m_planViewType" of a floor plan (2 is a ceiling plan).
constexpr std::int64_t kFloorPlanType = 1;

bool flag(const quelmar::Object& root, std::string_view name) {
  const quelmar::ArchiveValue* value = root.field(name);
  const auto* b = value ? value->get_if<quelmar::av::Bool>() : nullptr;
  return b && b->value;
}

}  // namespace

// The note's text: the simple layout Revit writes decoded exactly, any
// other RTF (a note pasted from elsewhere) through the general reader.
std::optional<std::string> text_note_text(const quelmar::DecodedRecord& record) {
  const auto saved = quelmar::read_saved_rtf(record);
  if (!saved) return std::nullopt;
  return rtf_stream_text(saved->bytes);
}

std::optional<std::string> rtf_stream_text(std::span<const std::uint8_t> rtf) {
  if (const auto simple = quelmar::split_simple_rtf(rtf))
    if (auto text = quelmar::decode_simple_rtf_body(simple->prefix, simple->body)) return text;
  return quelmar::rtf_to_plain_text(rtf);
}

DocumentNoteReader::ClassKinds DocumentNoteReader::kinds_of(const quelmar::ClassTable& classes) {
  ClassKinds out{std::vector<Kind>(classes.classes.size(), Kind::None)};
  // Where a class were both, the plan's kind wins: its base comes first.
  std::vector<std::uint16_t> bases;
  std::vector<Kind> kinds;
  for (const auto& [name, kind] :
       {std::pair{"DBViewPlan", Kind::Plan}, std::pair{"TextNote", Kind::Note}})
    if (const auto tag = classes.tag_of(name)) {
      bases.push_back(*tag);
      kinds.push_back(kind);
    }
  const std::vector<std::size_t> first = quelmar::first_base_of_classes(classes, bases);
  for (std::size_t i = 0; i < first.size() && i < out.by_index.size(); ++i)
    if (first[i] < kinds.size()) out.by_index[i] = kinds[first[i]];
  return out;
}

DocumentNoteReader::DocumentNoteReader(const quelmar::ClassTable& classes)
    : classes_(classes),
      kinds_(classes.derived.get_or_make<ClassKinds>([&] { return kinds_of(classes); })) {}

void DocumentNoteReader::visit(std::span<const std::uint8_t> run,
                               std::span<const quelmar::RecordSpan> records) {
  for (const quelmar::RecordSpan& span : records) {
    // By the tag alone: asking the table for the class of every record
    // would read the fields of classes no record here is decoded with.
    const auto tag = quelmar::span_class_tag(run, span);
    if (!tag || *tag < quelmar::kFirstClassTag) continue;
    const std::size_t index = *tag - quelmar::kFirstClassTag;
    const Kind kind = index < kinds_->by_index.size() ? kinds_->by_index[index] : Kind::None;
    if (kind == Kind::None || !classes_.class_def(*tag)) continue;
    const auto id = static_cast<ElementId>(span.id);
    const quelmar::DecodedRecord record = kind == Kind::Note
                                              ? quelmar::decode_span(classes_, run, span)
                                              : quelmar::decode_span_root(classes_, run, span);
    const quelmar::Object* root = record.root();
    if (root == nullptr || quelmar::field_element_id(*root, "m_id") != id ||
        flag(*root, "m_moribund"))
      continue;
    if (kind == Kind::Plan) {
      // Floor plans only (a ceiling plan shows its level too, with notes
      // of its own), and no view templates.
      if (quelmar::int_of(root->field("m_planViewType")) != kFloorPlanType ||
          flag(*root, "m_isTemplate"))
        continue;
      if (const auto level = quelmar::field_element_id(*root, "m_genElemId"); level && *level > 0)
        plan_levels_.insert_or_assign(id, *level);
      continue;
    }
    const auto owner = quelmar::field_element_id(*root, "m_ownerDBViewId");
    const quelmar::ArchiveValue* origin = root->field("m_orig");
    const auto at = origin ? origin->finite_xyz() : std::nullopt;
    if (!owner || *owner <= 0 || !at) continue;
    RawNote note{*owner, text_note_text(record), {(*at)[0], (*at)[1]}, id};
    if (const auto [slot, fresh] = note_index_.try_emplace(id, notes_.size()); fresh)
      notes_.push_back(std::move(note));
    else
      notes_[slot->second] = std::move(note);
  }
}

std::vector<DocumentNote> DocumentNoteReader::notes() const {
  std::vector<DocumentNote> out;
  const std::map<std::int64_t, std::int64_t> first_plans = quelmar::first_floor_plans(plan_levels_);
  for (const RawNote& note : notes_) {
    const auto level = plan_levels_.find(note.owner_view);
    if (level == plan_levels_.end()) continue;
    // A level's plan shows the notes of its first floor plan; the notes of
    // its other floor plans belong to those views alone.
    if (first_plans.at(level->second) != note.owner_view) continue;
    out.push_back({note.text, level->second, note.at, note.id});
  }
  return out;
}

}  // namespace dorvek
