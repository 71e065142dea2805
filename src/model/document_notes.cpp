#include "src/model/document_notes.hpp"

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/native_notes/rtf_text.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace dorvek {
namespace {

// Longest RTF stream read: a note's text is small; a stream past this is
// damage, not text.
constexpr std::size_t kMaxRtfBytes = std::size_t{4} << 20;

bool flag(const quelmar::Object& root, std::string_view name) {
  const quelmar::ArchiveValue* value = root.field(name);
  const auto* b = value ? value->get_if<quelmar::av::Bool>() : nullptr;
  return b && b->value;
}

// The bytes of the RTF stream the note owns ("m_arrRtfStream", one
// integer per byte).
std::optional<std::string> note_text(const quelmar::DecodedRecord& record) {
  for (const quelmar::ObjectEntry& entry : record.objects) {
    const quelmar::ArchiveValue* stream = entry.object.field("m_arrRtfStream");
    const auto* list = stream ? stream->get_if<quelmar::av::List>() : nullptr;
    if (!list || list->items.size() > kMaxRtfBytes) continue;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(list->items.size());
    for (const quelmar::ArchiveValue& item : list->items) {
      const auto* v = item.get_if<quelmar::av::Int>();
      if (!v || v->value < -128 || v->value > 255) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(v->value));
    }
    return quelmar::rtf_to_plain_text(bytes);
  }
  return std::nullopt;
}

}  // namespace

DocumentNoteReader::DocumentNoteReader(const quelmar::ClassTable& classes)
    : classes_(classes), kinds_(classes.classes.size(), Kind::None) {
  const auto mark = [&](std::optional<std::uint16_t> tag, Kind kind) {
    if (!tag) return;
    const std::vector<bool> mask = quelmar::subclass_mask(classes, *tag);
    for (std::size_t i = 0; i < mask.size() && i < kinds_.size(); ++i)
      if (mask[i]) kinds_[i] = kind;
  };
  mark(classes.tag_of("TextNote"), Kind::Note);
  mark(classes.tag_of("DBViewPlan"), Kind::Plan);
}

void DocumentNoteReader::visit(std::span<const std::uint8_t> run,
                               std::span<const quelmar::RecordSpan> records) {
  for (const quelmar::RecordSpan& span : records) {
    const quelmar::ClassDef* def = quelmar::span_class(classes_, run, span);
    if (!def || def->tag < quelmar::kFirstClassTag) continue;
    const std::size_t index = def->tag - quelmar::kFirstClassTag;
    const Kind kind = index < kinds_.size() ? kinds_[index] : Kind::None;
    if (kind == Kind::None) continue;
    const auto id = static_cast<ElementId>(span.id);
    const quelmar::DecodedRecord record = kind == Kind::Note
                                              ? quelmar::decode_span(classes_, run, span)
                                              : quelmar::decode_span_root(classes_, run, span);
    const quelmar::Object* root = record.root();
    if (root == nullptr || quelmar::field_element_id(*root, "m_id") != id ||
        flag(*root, "m_moribund"))
      continue;
    if (kind == Kind::Plan) {
      if (const auto level = quelmar::field_element_id(*root, "m_genElemId"); level && *level > 0)
        plan_levels_.insert_or_assign(id, *level);
      continue;
    }
    const auto owner = quelmar::field_element_id(*root, "m_ownerDBViewId");
    const quelmar::ArchiveValue* origin = root->field("m_orig");
    const auto at = origin ? origin->finite_xyz() : std::nullopt;
    if (!owner || *owner <= 0 || !at) continue;
    RawNote note{*owner, note_text(record), {(*at)[0], (*at)[1]}};
    if (const auto [slot, fresh] = note_index_.try_emplace(id, notes_.size()); fresh)
      notes_.push_back(std::move(note));
    else
      notes_[slot->second] = std::move(note);
  }
}

std::vector<DocumentNote> DocumentNoteReader::notes() const {
  std::vector<DocumentNote> out;
  for (const RawNote& note : notes_) {
    const auto level = plan_levels_.find(note.owner_view);
    if (level == plan_levels_.end()) continue;
    out.push_back({note.text, level->second, note.at});
  }
  return out;
}

}  // namespace dorvek
