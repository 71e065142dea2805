// The text note scan reads inflated partition bytes of any shape: every
// record of a batch of tagged records, with both id widths and with and
// without styles, against a class table holding the classes it reads. It
// must never read outside the batch, and what it reports holds together:
// each note once, on a level's first floor plan, each prototype note one of
// them on one line, the note style one of the note types it read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <unordered_set>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/base/utf8_check.hpp"
#include "quelmar/native_notes/text_note_scan.hpp"

namespace {

using namespace quelmar;

const ClassTable& table() {
  static const ClassTable t = [] {
    using namespace quelmar::testing;
    TableBuilder b;
    const std::uint32_t id = type_word(4), numbers = type_word(7, 0, 5), owned = type_word(0, 1);
    const std::uint16_t rtf = b.add("RtfData", {field("m_arrRtfStream", type_word(4, 0, 5))});
    const std::uint16_t line =
        b.add("LineAndTextAttr", {field("m_bBold", type_word(1)), field("m_bItalic", type_word(1)),
                                  field("m_bUnderline", type_word(1)), field("m_fontId", id)});
    const std::uint16_t entry = b.add("ParamEntry", {field("m_paramId", id), field("m_value", id)});
    b.add("ParamValueSet", {field("m_paramSet", type_word(14, 0, 5), {}, entry)});
    b.add("Font", {field("m_name", type_word(8)), field("m_size", type_word(7))});
    const auto element = [&](std::vector<FieldDef> own) {
      std::vector<FieldDef> f{field("m_id", id), field("m_famId", id),
                              field("m_moribund", type_word(1))};
      for (FieldDef& d : own) f.push_back(std::move(d));
      return f;
    };
    b.add("TextNote", element({field("m_ownerDBViewId", id), field("m_orig", numbers),
                               field("m_oSavedRtfData", owned), field("m_leaders", numbers),
                               field("m_arrLeaderExtensionPoints", numbers),
                               field("m_arrTextFragments", numbers), field("m_cellList", owned),
                               field("m_upVec", numbers), field("m_baseVec", numbers)}));
    b.add("DBViewPlan", element({field("m_planViewType", type_word(4)),
                                 field("m_isTemplate", type_word(1)), field("m_genElemId", id)}));
    b.add("TextNoteAttributes", element({field("m_lineAndTextAttr", type_word(14), {}, line),
                                         field("m_pParamValueSetElementId", owned)}));
    b.add("FontElem", element({field("m_pFont", owned)}));
    b.add("LeaderStyle", element({}));
    (void)rtf;
    return b.build();
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> run(data, size);
  for (const unsigned width : {4u, 8u}) {
    const std::vector<RecordSpan> spans = scan_tagged_records(run, width);
    std::vector<std::int64_t> ids;
    for (const RecordSpan& span : spans) ids.push_back(static_cast<std::int64_t>(span.id));
    const SortedIdSet live(std::move(ids));
    for (const bool styles : {false, true}) {
      TextNoteCollections gathered;
      visit_text_note_records(table(), live, styles, run, spans, gathered);
      if (gathered.candidates.size() > spans.size()) std::abort();
      if (!styles && (!gathered.note_types.empty() || !gathered.arial_fonts.empty() ||
                      !gathered.leader_styles.empty()))
        std::abort();
      const NativeTextNoteScan scan = finish_text_note_scan(gathered);
      std::set<std::int64_t> ids;
      for (const NativeTextNote& note : scan.notes) {
        if (!ids.insert(note.id).second || !is_valid_utf8(note.text)) std::abort();
        if (!scan.plans.contains(note.level)) std::abort();
      }
      for (const auto& [level, note] : scan.prototype_notes)
        if (!ids.contains(note) || !scan.plans.contains(level)) std::abort();
      if (scan.note_style && (!styles || !gathered.note_types.contains(scan.note_style->first)))
        std::abort();
    }
  }
  return 0;
}
