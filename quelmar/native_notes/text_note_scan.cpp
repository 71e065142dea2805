/*
 * Gathers the text notes placed on plan views and, when asked, a note style to go with them. One
 * walk over the partition runs sorts live records into `TextNoteCollections`; nothing is joined
 * during it, since a note can be met before its plan, or a note type before its font. Once the
 * walk has ended, `finish_text_note_scan` matches owner views to plans and note types to fonts and
 * leader styles by id. The collections are therefore shared by all runs and complete only after
 * the last one.
 */
#include "quelmar/native_notes/text_note_scan.hpp"

#include <cmath>
#include <memory>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/units.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/native_notes/rtf_text.hpp"
#include "quelmar/native_notes/saved_rtf.hpp"
#include "quelmar/native_notes/simple_rtf.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

constexpr double kFontSizeTolerance = 1e-5;  // millimetres
// Releases before this one store element ids in four bytes.
constexpr std::uint32_t kFirstWideIdRelease = 2024;

// Handed to the partition walk; keep it in step with the class names `visit_text_note_records`
// compares.
constexpr std::string_view kNoteClasses[] = {"TextNote", "DBViewPlan", "TextNoteAttributes",
                                             "FontElem", "LeaderStyle"};

// A missing field or one of another type gives false whichever value is wanted, so asking for
// false is not the negation of asking for true.
bool bool_is(const Object& object, std::string_view name, bool want) {
  const ArchiveValue* value = object.field(name);
  const auto* b = value ? value->get_if<av::Bool>() : nullptr;
  return b && b->value == want;
}

// A list may be decoded as general items or as plain numbers, and both forms count. An absent
// field is not an empty list.
bool empty_list(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  if (value == nullptr) return false;
  if (const auto* list = value->get_if<av::List>()) return list->items.empty();
  if (const auto* numbers = value->get_if<av::Numbers>()) return numbers->empty();
  return false;
}

// Compares exactly, with no tolerance; an absent or non-finite point matches nothing.
bool point_is(const Object& object, std::string_view name, const std::array<double, 3>& want) {
  const ArchiveValue* value = object.field(name);
  const auto point = value ? value->finite_xyz() : std::nullopt;
  return point && *point == want;
}

bool decoded_cleanly(const DecodedRecord& record) {
  return !record.error && !record.stopped_at_blob && record.root() != nullptr;
}

// Folds ASCII capitals only, so the locale plays no part. The length is compared first, which
// keeps the index inside `kArial`: "ARIAL" passes and "Arial Narrow" does not.
bool is_arial(std::string_view name) {
  constexpr std::string_view kArial = "arial";
  if (name.size() != kArial.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c =
        name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != kArial[i]) return false;
  }
  return true;
}

// Keeps plans of view type 1 that say outright they are no template; a record lacking either field
// is passed over. A later record of the same view replaces the level stored earlier.
void read_plan(const Object& root, std::int64_t id, TextNoteCollections& out) {
  const auto type = int_of(root.field("m_planViewType"));
  if (!type || *type != 1 || !bool_is(root, "m_isTemplate", false)) return;
  if (const auto level = field_element_id(root, "m_genElemId"); level && *level > 0)
    out.plan_levels.insert_or_assign(id, *level);
}

// Tries the simple layout first and falls back on the general reader. A note that neither can
// read, or that lacks its owner, position or saved stream, is left out without an error.
void read_note(const DecodedRecord& record, std::int64_t id, TextNoteCollections& out) {
  if (!decoded_cleanly(record)) return;
  const Object& root = *record.root();
  const auto owner = field_element_id(root, "m_ownerDBViewId");
  const ArchiveValue* orig = root.field("m_orig");
  const auto position = orig ? orig->finite_xyz() : std::nullopt;
  const auto saved = read_saved_rtf(record);
  if (!owner || !position || !saved) return;
  // `plain` starts false and is set only on the simple path, so a note read by the general reader
  // can be listed but is not taken as a prototype.
  TextNoteCollections::Candidate note{id, *owner, *position, false, {}};
  std::optional<std::string> simple_text;
  if (const auto simple = split_simple_rtf(saved->bytes))
    simple_text = decode_simple_rtf_body(simple->prefix, simple->body);
  if (simple_text) {
    note.plain = is_plain_text_note(root, *simple_text);
    note.text = std::move(*simple_text);
  } else if (auto text = rtf_to_plain_text(saved->bytes)) {
    note.text = std::move(*text);
  } else {
    return;
  }
  // A record kept in several partitions: its last version, in the place of
  // its first.
  if (const auto [slot, fresh] = out.candidate_slots.try_emplace(id, out.candidates.size()); fresh)
    out.candidates.push_back(std::move(note));
  else
    out.candidates[slot->second] = std::move(note);
}

}  // namespace

// Decides whether a note can serve as a prototype: one line, no leaders or text fragments, and
// unrotated axes. `m_cellList` must be present and null; a record without the field does not
// qualify.
bool is_plain_text_note(const Object& root, std::string_view text) {
  if (text.find('\n') != std::string_view::npos) return false;
  if (!empty_list(root, "m_leaders") || !empty_list(root, "m_arrLeaderExtensionPoints") ||
      !empty_list(root, "m_arrTextFragments"))
    return false;
  const ArchiveValue* cells = root.field("m_cellList");
  if (cells == nullptr || !cells->is<av::Null>()) return false;
  return point_is(root, "m_upVec", {0, 1, 0}) && point_is(root, "m_baseVec", {1, 0, 0});
}

// Gives the font id first and the arrowhead id second, the order in which `finish_text_note_scan`
// looks them up. Bold, italic and underline must each be present and false.
std::optional<std::pair<std::int64_t, std::int64_t>> read_text_note_attributes(
    const DecodedRecord& record) {
  const Object* root = record.root();
  if (root == nullptr) return std::nullopt;
  const ArchiveValue* attr = root->field("m_lineAndTextAttr");
  const Object* line = attr ? attr->get_if<av::Obj>() : nullptr;
  if (line == nullptr || !bool_is(*line, "m_bBold", false) || !bool_is(*line, "m_bItalic", false) ||
      !bool_is(*line, "m_bUnderline", false))
    return std::nullopt;
  const auto font = field_element_id(*line, "m_fontId");
  if (!font) return std::nullopt;
  const Object* values = single_pointed_object(record, 0, "m_pParamValueSetElementId");
  const ArchiveValue* set = values ? values->field("m_paramSet") : nullptr;
  const auto* list = set ? set->get_if<av::List>() : nullptr;
  if (list == nullptr) return std::nullopt;
  // An entry for the arrowhead parameter whose value is no element id does not end the search; a
  // later entry may still supply it.
  for (const ArchiveValue& item : list->items) {
    const Object* entry = item.get_if<av::Obj>();
    if (entry == nullptr) continue;
    const auto param = field_element_id(*entry, "m_paramId");
    if (!param || *param != kLeaderArrowheadParam) continue;
    if (const auto arrowhead = field_element_id(*entry, "m_value"))
      return std::pair{*font, *arrowhead};
  }
  return std::nullopt;
}

bool is_prototype_note_font(const DecodedRecord& record) {
  const Object* font = single_pointed_object(record, 0, "m_pFont");
  if (font == nullptr) return false;
  const ArchiveValue* name = font->field("m_name");
  const auto* text = name ? name->get_if<av::Str>() : nullptr;
  const auto size = number_of(font->field("m_size"));
  // The stored size is in feet and the comparison in millimetres, so a tolerance absorbs the
  // rounding of the conversion.
  return text && is_arial(text->value) && size &&
         std::abs(*size * kMillimetresPerFoot - kPrototypeNoteMillimetres) < kFontSizeTolerance;
}

// Called once per run and adds to `out`. The id and class are checked before anything is decoded,
// so records of no interest cost little.
void visit_text_note_records(const ClassTable& classes, const SortedIdSet& live,
                             bool collect_styles, std::span<const std::uint8_t> run,
                             std::span<const RecordSpan> records, TextNoteCollections& out) {
  for (const RecordSpan& span : records) {
    const auto id = static_cast<std::int64_t>(span.id);
    if (!live.contains(id)) continue;
    const ClassDef* def = span_class(classes, run, span);
    if (def == nullptr || def->tag < kFirstClassTag) continue;
    const std::string& name = def->name;
    const bool note = name == "TextNote";
    const bool plan = name == "DBViewPlan";
    const bool style = name == "TextNoteAttributes" || name == "FontElem" || name == "LeaderStyle";
    // Style classes are dropped here unless asked for, which leaves the font, leader style and
    // note type collections empty.
    if (!note && !plan && !(style && collect_styles)) continue;
    // A plan and a leader style say all they have in their root; the
    // others read objects the root owns.
    const DecodedRecord record = plan || name == "LeaderStyle"
                                     ? decode_span_root(classes, run, span)
                                     : decode_span(classes, run, span);
    // A live element's record counts when it is the element it is filed
    // under and that element is not being deleted.
    const Object* root = identified_root(record, id);
    if (root == nullptr || is_moribund(*root)) continue;
    const auto family = field_element_id(*root, "m_famId");
    // The family id must be present and -1; a record without the field is skipped like one that
    // names a family.
    if (!family || *family != -1) continue;
    if (plan) {
      read_plan(*root, id, out);
    } else if (note) {
      read_note(record, id, out);
    } else if (name == "LeaderStyle") {
      out.leader_styles.insert(id);
    } else if (name == "FontElem") {
      if (is_prototype_note_font(record)) out.arial_fonts.insert(id);
    } else if (decoded_cleanly(record)) {
      if (const auto type = read_text_note_attributes(record)) out.note_types[id] = *type;
    }
  }
}

// Keeps one plan per level and only the notes that plan owns. If views 12 and 30 both show level
// 5, view 12 stands for the level and the notes on view 30 are left out.
NativeTextNoteScan finish_text_note_scan(const TextNoteCollections& gathered) {
  NativeTextNoteScan scan;
  // plan_levels is ordered by view id: the first plan met is the lowest.
  for (const auto& [view, level] : gathered.plan_levels) scan.plans.try_emplace(level, view);
  for (const auto& note : gathered.candidates) {
    const auto level = gathered.plan_levels.find(note.owner_view);
    if (level == gathered.plan_levels.end()) continue;
    // `at` finds an entry for every level here, because the loop above entered the level of each
    // gathered plan.
    if (scan.plans.at(level->second) != note.owner_view) continue;
    // The first plain note in candidate order stays the level's prototype; later ones do not
    // replace it.
    if (note.plain) scan.prototype_notes.try_emplace(level->second, note.id);
    scan.notes.push_back({note.text, note.id, level->second, note.position});
  }
  // Takes the first type whose font passed the prototype test and whose arrowhead is a gathered
  // leader style, then stops.
  for (const auto& [type, style] : gathered.note_types)
    if (gathered.arial_fonts.contains(style.first) &&
        gathered.leader_styles.contains(style.second)) {
      scan.note_style = std::pair{type, style.second};
      break;
    }
  return scan;
}

RvtResult<NativeTextNoteScan> scan_native_text_notes(const RvtFile& file, bool collect_styles) {
  const auto ids = element_id_set(file);
  if (!ids) return fail(ids.error());
  const auto info = basic_file_info(file);
  if (!info) return fail(info.error());
  const auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  // The id width governs how the runs are cut into records, so it is settled from the file's
  // release before the walk starts: 4 bytes for 2023, 8 for 2024.
  const unsigned id_width = info->version < kFirstWideIdRelease ? 4 : 8;
  TextNoteCollections gathered;
  // A note, its plan or its style stored in more than one partition is read
  // from its current copy, as the open reads it: every copy listed a note
  // twice, and a save's read-back of an edited note could meet the older.
  std::shared_ptr<const LiveCopies> copies;
  // A failed lookup or an empty table is no error: `copies` stays null and the scan goes on
  // without it.
  if (auto found = current_copies(file); found && !(*found)->records.empty()) copies = *found;
  const PartitionRunWalk walk{id_width, {}, kNoteClasses, nullptr};
  auto walked =
      for_each_partition_run(file, walk, [&](std::string_view stream, const RunView& run) {
        visit_text_note_records(
            **classes, (*ids)->members, collect_styles, run.bytes,
            live_record_spans(run.bytes, id_width, copies.get(), kElementFrameKind, stream),
            gathered);
      });
  if (!walked) return fail(walked.error());
  return finish_text_note_scan(gathered);
}

// Collects no styles, so the result carries notes, plans and prototypes but no `note_style`.
RvtResult<NativeTextNoteScan> read_native_text_notes(const RvtFile& file) {
  return scan_native_text_notes(file, false);
}

}  // namespace quelmar
