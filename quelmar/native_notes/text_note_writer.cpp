/*
 * Turns each requested note into three record edits that copy a plain note already on the level's
 * plan, then hands them to the write-back engine. create_native_text_notes opens the bytes, scans
 * for the notes to copy, numbers the new ones upwards from the next free id and only queues the
 * edits. The changes themselves are made later in edit_note, which the engine calls with the
 * decoded record, so a record that does not have the expected form is refused there and not while
 * queuing.
 */
#include "quelmar/native_notes/text_note_writer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_notes/saved_rtf.hpp"
#include "quelmar/native_notes/simple_rtf.hpp"
#include "quelmar/native_notes/text_note_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

constexpr std::int64_t kTextNotesCategory = -2000300;
constexpr std::uint16_t kBuiltInNoteTag = 4318;
// The first shift is done in 64 bits because 2 << 30 is 2147483648, one more than a 32-bit int
// holds.
constexpr ReadLimits kWriterLimits{std::uint64_t{2} << 30, std::uint64_t{256} << 20,
                                   std::uint64_t{256} << 20};
constexpr std::string_view kUnsupported = "unsupported native text note record";

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// Decides only whether a text has something visible. The control characters in the set, such as
// tab and U+0085, never get that far in single_line_note_text, which refuses them first.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code points of valid UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF); none otherwise.
std::optional<std::u32string> code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length of the sequence; 0 marks a continuation byte or a
    // byte from 0xF8 up, neither of which can start one.
    const std::size_t n = lead < 0x80             ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    if (n == 0 || i + n > text.size()) return std::nullopt;
    // The mask keeps the payload bits of the lead byte. For E2 82 AC, n is 3 and the mask 0x0F,
    // leaving 2; the next bytes make it 0x82 and then 0x20AC, the euro sign.
    char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // Smallest value that needs a sequence of n bytes, indexed by n. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += n;
  }
  return out;
}

// Returns the indices of the objects it changed, sorted and without repeats, or the reason for a
// refusal. Kind 0 is the element's header, 1 the note and 2 a dummy in which only the ids are
// renewed.
NumbersOrRefusal edit_note(const ClassTable& classes, DecodedRecord& rec, const NewTextNote& note,
                           std::int64_t id, std::int64_t source, std::uint8_t kind) {
  if (!rec.root()) return std::unexpected(std::string(kUnsupported));
  std::vector<std::uint64_t> changed;
  if (id != source) {
    auto renewed = renew_ids_in_copied_objects(classes, rec.objects, source, id);
    if (!renewed) return renewed;
    changed = std::move(*renewed);
  }
  Object& root = rec.objects.front().object;
  if (kind == 0) {
    // The box field must exist and be null. Nothing here rewrites a box, so a stored one would be
    // carried over from the source note's place.
    const ArchiveValue* box = root.field("m_pBBox");
    if (!object_class_is(classes, root, "ElementHeader") ||
        record_category_id(rec) != kTextNotesCategory || box == nullptr ||
        box->get_if<av::Null>() == nullptr)
      return std::unexpected(std::string(kUnsupported));
  } else if (kind == 1) {
    if (!object_class_is(classes, root, "TextNote"))
      return std::unexpected(std::string(kUnsupported));
    const auto saved = read_saved_rtf(rec);
    if (!saved) return std::unexpected("TextNote without native RTF");
    const auto simple = split_simple_rtf(saved->bytes);
    if (!simple) return std::unexpected("unsupported native text formatting");
    // The old text is decoded only for the plainness check, which needs it to rule out a second
    // line.
    const auto old_text = decode_simple_rtf_body(simple->prefix, simple->body);
    if (!old_text) return std::unexpected("unsupported native text");
    if (!is_plain_text_note(root, *old_text))
      return std::unexpected("the text note has leaders, formatting or a rotated baseline");
    // Only the body is new; the source note's prefix stays in front of it and with it the font and
    // size set there.
    const auto stream = build_simple_rtf(simple->prefix, note.text);
    if (!stream) return std::unexpected("unsupported native text");
    ArchiveValue* slot = rec.objects[saved->object].object.field("m_arrRtfStream");
    if (slot == nullptr) return std::unexpected("missing RTF stream");
    av::List items;
    items.items.reserve(stream->size());
    for (std::uint8_t b : *stream) items.items.emplace_back(av::Int{b});
    *slot = std::move(items);
    if (auto w = write_xyz_value(root.field("m_orig"), note.position); !w)
      return std::unexpected(std::move(w.error()));
    // Object 0 is the root, whose m_orig was just written. The renewal may have listed it or the
    // stream's object already, which is why the list is sorted and made unique below.
    changed.push_back(0);
    changed.push_back(saved->object);
  } else if (kind != 2 || !object_class_is(classes, root, "SerializedDummy")) {
    return std::unexpected(std::string(kUnsupported));
  }
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return changed;
}

}  // namespace

bool single_line_note_text(std::string_view text) {
  // Checked before decoding, so an oversized text costs nothing; exactly 16384 bytes still pass.
  if (text.size() > kMostTextNoteBytes) return false;
  const auto points = code_points(text);
  if (!points) return false;
  bool visible = false;
  for (char32_t c : *points) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    visible = visible || !white_space(c);
  }
  // An empty text has no code points and so ends here as false.
  return visible;
}

RvtResult<CommitReport> create_native_text_notes(std::vector<std::uint8_t> bytes,
                                                 std::span<const NewTextNote> notes) {
  if (notes.empty()) return unchanged_commit(std::move(bytes));
  SharedBytes shared(std::move(bytes));
  // Declared outside the block because the edits outlive the opened file. The block ends the
  // file's hold on the shared bytes before take_or_copy asks for them back.
  std::vector<RecordEdit> edits;
  {
    auto file = RvtFile::open_shared(shared, kWriterLimits);
    if (!file) return fail(file.error());
    auto info = basic_file_info(*file);
    if (!info) return fail(info.error());
    // Styles are collected for 2026 alone, since note_style is looked at only in the branch for
    // that version.
    auto scan = scan_native_text_notes(*file, info->version == 2026);
    if (!scan) return fail(scan.error());
    auto classes = class_table(*file);
    if (!classes) return fail(classes.error());
    auto next = next_free_element_id(*file);
    if (!next) return fail(next.error());
    std::int64_t id = *next;
    for (const NewTextNote& note : notes) {
      const bool finite = std::all_of(note.position.begin(), note.position.end(),
                                      [](double v) { return std::isfinite(v); });
      if (!finite || !single_line_note_text(note.text))
        return fail(refusal("expected a finite position and a single-line text note"));
      const auto prototype = scan->prototype_notes.find(note.level);
      // Every path through this branch refuses the call; the checks only choose the message that
      // tells what the level or project lacks.
      if (prototype == scan->prototype_notes.end()) {
        const auto first_note =
            fmt::format("no compatible first TextNote for Revit {}", info->version);
        if (info->version != 2026 || (*classes)->tag_of("TextNote") != kBuiltInNoteTag)
          return fail(refusal(first_note));
        if (!scan->plans.contains(note.level))
          return fail(refusal(fmt::format("no floor plan on level {}", note.level)));
        if (!scan->note_style)
          return fail(
              refusal("no compatible native 3.5 mm Arial TextNoteAttributes and LeaderStyle"));
        // No built-in note is shipped: no note of a known template fits one.
        return fail(refusal(first_note));
      }
      const std::int64_t source = prototype->second;
      // Three edits per note, all under the same new id, so two notes queue six.
      for (std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        RecordEdit edit;
        edit.new_record_id = static_cast<std::uint64_t>(id);
        edit.label = fmt::format("TextNote {}", id);
        // The record is read from the source element, while new_record_id above is the id the copy
        // is filed under.
        edit.element_id = static_cast<std::uint64_t>(source);
        edit.record_kind = kind;
        // Captured by value: the engine runs this after the loop, when `note` and `source` are
        // gone and `id` has moved on.
        edit.edit_fn = [note, id, source, kind](const ClassTable& table, DecodedRecord& rec) {
          return edit_note(table, rec, note, id, source, kind);
        };
        edits.push_back(std::move(edit));
      }
      // Tested before the increment, since overflowing a signed integer is undefined behaviour.
      if (id == std::numeric_limits<std::int64_t>::max())
        return fail(refusal("native element id overflow"));
      ++id;
    }
  }
  auto owned = shared.take_or_copy();
  if (!owned) return fail(owned.error());
  return apply_record_edits_with_ids(std::move(*owned), std::move(edits), {});
}

}  // namespace quelmar
