#include "quelmar/writeback/record_patch.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/writeback/parameter_set_edit.hpp"
#include "quelmar/writeback/root_patch.hpp"

namespace quelmar {
namespace {

using Patched = std::expected<std::vector<std::uint8_t>, std::string>;

DecodedRecord decode_body(const ClassTable& table, std::span<const std::uint8_t> body,
                          ObjectValues values = ObjectValues::All) {
  const OverrideLengths none;
  if (values == ObjectValues::All)
    return decode_record(table, none, body, 2, load_u16le(body.data()), kElementRootIndex);
  return decode_record_layout(table, body, 2, load_u16le(body.data()), kElementRootIndex, values);
}

// The object of class `tag` stored at `at` in `body`, read alone: the
// decoder reads an object's own bytes the same way wherever the record
// walk meets it. None when it does not end where the record walk ended it.
std::optional<Object> stored_object(const ClassTable& table, std::span<const std::uint8_t> body,
                                    std::uint16_t tag, const ByteRange& at) {
  const OverrideLengths none;
  std::uint64_t position = at.start;
  auto object = decode_standalone_object(table, none, body, position, tag);
  if (!object || position != at.end) return std::nullopt;
  return std::move(*object);
}

std::span<const std::uint8_t> span_bytes(std::span<const std::uint8_t> body, const ByteRange& r) {
  return body.subspan(r.start, r.end - r.start);
}

// A record whose decoding stopped at extensible storage cannot be encoded
// again whole: the bytes after the stop are not understood. Objects an edit
// added can still be written when they take no archive index and own
// nothing, and the root owns them directly: then no index stored anywhere
// in the record changes, and each new object's bytes go right after those
// of the root's decoded child before it (the decoder reads the root's
// children one after another). Every other byte stays as stored, the
// undecoded ones included, and the result is read back to prove it.
Patched splice_root_owned_objects(const ClassTable& table, std::span<const std::uint8_t> body,
                                  const DecodedRecord& record, std::size_t stored_count,
                                  const std::vector<std::uint64_t>& changed) {
  const auto refuse = [] {
    return std::unexpected(std::string("cannot add a parameter set to a partially decoded record"));
  };
  if (record.error || record.values != ObjectValues::All || record.spans.size() < stored_count ||
      record.children.empty() || stored_count == 0)
    return refuse();
  // Stored objects other than the root are copied as stored: an edit of
  // one of them cannot be written here.
  for (const std::uint64_t p : changed)
    if (p != 0 && p < stored_count) return refuse();
  const std::size_t count = record.objects.size();
  std::vector<bool> owned_by_root(count, false);
  for (const std::uint64_t c : record.children.front())
    if (c < count) owned_by_root[c] = true;
  std::vector<PointerEntry> pointers;
  for (std::size_t p = stored_count; p < count; ++p) {
    pointers.clear();
    for (const ObjectField& f : record.objects[p].object.fields)
      f.value.collect_pointer_entries(pointers);
    if (record.objects[p].index || !pointers.empty() || !owned_by_root[p] ||
        (p < record.children.size() && !record.children[p].empty()))
      return refuse();
  }
  const OverrideLengths none;
  const DecodedRecord stored = decode_body(table, body);
  if (stored.objects.size() != stored_count || !stored.stopped_at_blob || stored.end != record.end)
    return std::unexpected(std::string("record does not decode the same twice"));
  auto root = encode_object_to_vec(table, none, record.objects.front().object);
  if (!root) return std::unexpected(root.error());
  auto root_before = encode_object_to_vec(table, none, stored.objects.front().object);
  if (!root_before) return std::unexpected(root_before.error());
  if (!std::ranges::equal(*root_before, span_bytes(body, stored.spans.front())))
    return std::unexpected(std::string("object 0 does not re-encode exactly"));

  std::vector<std::uint8_t> out(body.begin(), body.begin() + stored.spans.front().start);
  out.insert(out.end(), root->begin(), root->end());
  std::uint64_t copied = stored.spans.front().end;
  std::vector<std::vector<std::uint8_t>> added;
  for (const std::uint64_t c : record.children.front()) {
    if (c >= count) return refuse();
    if (c < stored_count) {
      if (c >= stored.spans.size() || stored.spans[c].end < copied) return refuse();
      out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(copied),
                 body.begin() + static_cast<std::ptrdiff_t>(stored.spans[c].end));
      copied = stored.spans[c].end;
      continue;
    }
    auto bytes = encode_object_to_vec(table, none, record.objects[c].object);
    if (!bytes) return std::unexpected(bytes.error());
    out.insert(out.end(), bytes->begin(), bytes->end());
    added.push_back(std::move(*bytes));
  }
  out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(copied), body.end());

  // Read back: the same stop with the same undecoded bytes after it, the
  // new objects where the root owns them, every other object as stored.
  const DecodedRecord back = decode_body(table, out);
  const auto fail_back = [] {
    return std::unexpected(std::string("patched record does not decode back"));
  };
  if (back.error || !back.stopped_at_blob || back.objects.size() != count ||
      back.raw_tail != stored.raw_tail || out.size() - back.end != body.size() - stored.end ||
      back.children.empty() || back.children.front().size() != record.children.front().size())
    return fail_back();
  if (!(back.objects.front().object == record.objects.front().object)) return fail_back();
  // The decoder meets the root's children first, in pointer order, then
  // the objects they own: so the stored objects after the root's children
  // follow the new ones unchanged.
  std::vector<std::span<const std::uint8_t>> expected;
  std::size_t next_added = 0;
  std::uint64_t next_old = 1;
  for (const std::uint64_t c : record.children.front()) {
    if (c >= stored_count) {
      expected.emplace_back(added[next_added++]);
    } else {
      if (c != next_old++) return refuse();
      expected.push_back(span_bytes(body, stored.spans[c]));
    }
  }
  for (std::uint64_t p = next_old; p < stored_count; ++p)
    expected.push_back(span_bytes(body, stored.spans[p]));
  if (expected.size() + 1 != count) return fail_back();
  for (std::size_t q = 1; q < count; ++q)
    if (!std::ranges::equal(span_bytes(out, back.spans[q]), expected[q - 1])) return fail_back();
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> apply_object_edits_to_record(
    const ClassTable& table, std::span<const std::uint8_t> buffer, const RecordSpan& span,
    const std::vector<const RecordEdit*>& edits, RootEdits root_edits) {
  QUELMAR_CHECK(span.offset <= buffer.size() && span.len <= buffer.size() - span.offset &&
                    span.len >= kMinRecordBodyBytes,
                "the record body lies within its buffer");
  const auto body = buffer.subspan(span.offset, span.len);
  if (root_edits == RootEdits::PatchInPlace)
    if (auto patched = patch_record_root(table, body, edits)) return std::move(*patched);
  const bool root_only =
      !edits.empty() &&
      std::all_of(edits.begin(), edits.end(), [](const RecordEdit* e) { return e->root_only; });
  DecodedRecord record =
      decode_body(table, body, root_only ? ObjectValues::Root : ObjectValues::All);
  if (record.error) {
    return std::unexpected(
        fmt::format("record does not decode: {} at {}", record.error->msg, record.error->at));
  }
  // What the edits may change in place is kept of the stored objects: their
  // classes and bytes. An object an edit changed is read again from those
  // bytes when its stored form is needed, so a one-field edit of a large
  // record does not copy every decoded object first.
  const std::size_t stored_count = record.objects.size();
  std::vector<std::uint16_t> stored_tags(stored_count);
  for (std::size_t p = 0; p < stored_count; ++p) stored_tags[p] = record.objects[p].object.tag;
  const std::vector<ByteRange> stored_spans = record.spans;

  std::vector<std::uint64_t> changed;
  for (const RecordEdit* edit : edits) {
    auto positions = edit->edit_fn(table, record);
    if (!positions) return std::unexpected(positions.error());
    if (is_probe(edit->record_kind) && !positions->empty())
      return std::unexpected(std::string("a probe changed its record"));
    changed.insert(changed.end(), positions->begin(), positions->end());
  }
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  // Objects decoded without their values can be neither encoded nor
  // renumbered: a root-only edit changes the root alone.
  if (record.values != ObjectValues::All &&
      (record.objects.size() != stored_count || (!changed.empty() && changed.back() != 0)))
    return std::unexpected(std::string("a root-only edit changed more than the root object"));
  const bool removing = std::any_of(edits.begin(), edits.end(),
                                    [](const RecordEdit* e) { return e->removes_objects; });
  if (record.objects.size() != stored_count || removing) {
    // Appended objects (a new parameter set) mean the whole record is
    // written again with renumbered indices. Only a record whose every
    // stored object the encoder reproduces may be rewritten that way: the
    // rewrite re-encodes them all.
    // Edits may only append; a record that lost objects would lose data.
    if (record.objects.size() < stored_count && !removing)
      return std::unexpected(std::string("an edit removed objects from its record"));
    if (record.stopped_at_blob && !removing)
      return splice_root_owned_objects(table, body, record, stored_count, changed);
    if (record.stopped_at_blob || record.end != body.size())
      return std::unexpected(
          std::string(removing ? "cannot remove objects from a partially decoded record"
                               : "cannot add a parameter set to a partially decoded record"));
    const OverrideLengths none;
    const DecodedRecord stored = decode_body(table, body);
    if (stored.objects.size() != stored_count)
      return std::unexpected(std::string("record does not decode the same twice"));
    for (std::size_t p = 0; p < stored_count && p < stored_spans.size(); ++p) {
      auto again = encode_object_to_vec(table, none, stored.objects[p].object);
      if (!again) return std::unexpected(again.error());
      const auto stored = span_bytes(body, stored_spans[p]);
      if (!std::equal(again->begin(), again->end(), stored.begin(), stored.end()))
        return std::unexpected(fmt::format("object {} does not re-encode exactly", p));
    }
    auto whole = reencode_parameter_archive(table, record);
    if (!whole) return whole;
    // Like every patched body, the rewritten record is read back before it
    // is handed out: it decodes to its end with every object it was given.
    if (whole->size() < kMinRecordBodyBytes)
      return std::unexpected(std::string("patched record does not decode back"));
    const DecodedRecord again = decode_body(table, *whole);
    if (!again.complete() || again.end != whole->size() ||
        again.objects.size() != record.objects.size())
      return std::unexpected(std::string("patched record does not decode back"));
    // A record that lost objects reads back as exactly what the edits left,
    // object for object: nothing else went with them.
    if (removing)
      for (std::size_t p = 0; p < again.objects.size(); ++p)
        if (!(again.objects[p].object == record.objects[p].object))
          return std::unexpected(std::string("patched record does not decode back"));
    return whole;
  }
  std::vector<std::uint8_t> out(body.begin(), body.end());
  if (changed.empty()) return out;

  const OverrideLengths none;
  std::vector<std::vector<std::uint8_t>> encoded(changed.size());
  for (std::size_t k = changed.size(); k-- > 0;) {
    const std::uint64_t p = changed[k];
    if (p >= stored_spans.size() || p >= stored_count)
      return std::unexpected(std::string("changed object out of range"));
    const auto stored = span_bytes(body, stored_spans[p]);
    auto unedited = stored_object(table, body, stored_tags[p], stored_spans[p]);
    if (!unedited) return std::unexpected(fmt::format("object {} does not re-encode exactly", p));
    auto before = encode_object_to_vec(table, none, *unedited);
    if (!before) return std::unexpected(before.error());
    if (!std::equal(before->begin(), before->end(), stored.begin(), stored.end()))
      return std::unexpected(fmt::format("object {} does not re-encode exactly", p));
    auto after = encode_object_to_vec(table, none, record.objects[p].object);
    if (!after) return std::unexpected(after.error());
    const ByteRange& r = stored_spans[p];
    // Spans of nested objects lie inside their owner's span; an object and
    // an object inside it cannot both be replaced.
    if (k + 1 < changed.size() && stored_spans[changed[k + 1]].start < r.end)
      return std::unexpected(std::string("patched record does not decode back"));
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(r.start),
              out.begin() + static_cast<std::ptrdiff_t>(r.end));
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(r.start), after->begin(), after->end());
    encoded[k] = std::move(*after);
  }

  // Read the new body back: the same objects in the same places, each
  // changed one holding exactly the bytes we wrote, every other one its
  // stored bytes, and decoding ending where it ended before. The walk is
  // the decoder's own over every byte; the values it would decode are not
  // kept, since the bytes are compared instead.
  const DecodedRecord back = decode_body(table, out, ObjectValues::None);
  const auto fail_back = [] {
    return std::unexpected(std::string("patched record does not decode back"));
  };
  if (back.error || back.stopped_at_blob != record.stopped_at_blob ||
      back.spans.size() != stored_spans.size() || back.objects.size() != stored_count) {
    return fail_back();
  }
  if (out.size() - back.end != body.size() - record.end) return fail_back();
  std::size_t k = 0;
  for (std::size_t p = 0; p < stored_spans.size(); ++p) {
    if (back.objects[p].object.tag != stored_tags[p]) return fail_back();
    const auto got = span_bytes(out, back.spans[p]);
    if (k < changed.size() && changed[k] == p) {
      if (!std::equal(got.begin(), got.end(), encoded[k].begin(), encoded[k].end()))
        return fail_back();
      ++k;
      continue;
    }
    // Objects that contain a changed object changed length with it; only
    // the others are compared byte for byte.
    const bool holds_changed = std::any_of(changed.begin(), changed.end(), [&](std::uint64_t c) {
      return stored_spans[p].start <= stored_spans[c].start &&
             stored_spans[c].end <= stored_spans[p].end;
    });
    if (holds_changed) continue;
    const auto was = span_bytes(body, stored_spans[p]);
    if (!std::equal(got.begin(), got.end(), was.begin(), was.end())) return fail_back();
  }
  return out;
}

}  // namespace quelmar
