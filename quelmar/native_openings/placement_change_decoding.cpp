/*
 * Compares one partition in two files and turns the differences into record edits, provided they
 * stay within a short list of placement fields. Frames are paired by position and inflated, then
 * the records named by the caller's keys are matched, checked and blanked in both copies, after
 * which the frames must be equal. The collecting pass decodes each changed record and adds its
 * edit to the shared `TransferContext`; the checking pass uses the same walk but accepts whatever
 * changed inside the excluded records. A refusal stops the work at once, so after a failed call
 * the context may already hold keys and edits from earlier records.
 */
#include "quelmar/native_openings/placement_change_decoding.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {
namespace {

// Both record scanners are given this width, so the records read here are those with four-byte
// element ids.
constexpr unsigned kIdWidth = 4;

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

// A record in an inflated frame: its body and the check word before its
// length (none in plain records).
struct Placed {
  std::uint64_t offset = 0;
  std::uint64_t len = 0;
  std::uint64_t header = 0;  // the check word's offset
  bool plain = false;
};

// Lists the records in stored order, duplicates included. A tagged record's check word starts 8
// bytes before its body: for a body at offset 40 it is at 32. A plain record has none, so its
// `header` merely repeats the body offset and `plain` tells `blank` to leave it alone.
std::vector<std::pair<RawRecordKey, Placed>> records_of(std::span<const std::uint8_t> frame,
                                                        std::uint32_t kind) {
  const bool plain = kind == kPlainFrameKind;
  const auto spans =
      plain ? scan_plain_records(frame, kIdWidth) : scan_tagged_records(frame, kIdWidth);
  std::vector<std::pair<RawRecordKey, Placed>> out;
  out.reserve(spans.size());
  for (const RecordSpan& s : spans)
    out.push_back({{kind, static_cast<std::int64_t>(s.id)},
                   {s.offset, s.len, plain ? s.offset : s.offset - 8, plain}});
  return out;
}

// Zeroes the body and, in a tagged record, the four bytes of the check word, which may differ once
// the body does. With a body at 40 and a length of 10, bytes 40 to 49 and 32 to 35 are cleared;
// bytes 36 to 39 remain and are still compared.
void blank(std::vector<std::uint8_t>& frame, const Placed& r) {
  std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(r.offset), r.len, 0);
  if (!r.plain) std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(r.header), 4, 0);
}

// The lengths are compared first because `std::equal` is given no end for the second range and
// would read past it if that one were shorter.
bool same_span(std::span<const std::uint8_t> a, const ByteRange& ra,
               std::span<const std::uint8_t> b, const ByteRange& rb) {
  return ra.end - ra.start == rb.end - rb.start &&
         std::equal(a.begin() + ra.start, a.begin() + ra.end, b.begin() + rb.start);
}

// The transform moved only its origin.
bool transform_origin_moved(const ArchiveValue& a, const ArchiveValue& b) {
  const auto* x = a.get_if<av::Obj>();
  const auto* y = b.get_if<av::Obj>();
  if (!x || !y || x->tag != y->tag || x->fields.size() != y->fields.size()) return false;
  for (std::size_t i = 0; i < x->fields.size(); ++i) {
    const ObjectField& u = x->fields[i];
    const ObjectField& v = y->fields[i];
    if (u.name_text() != v.name_text()) return false;
    if (u.value.eq(v.value)) continue;
    // Only `m_or` may differ, and only in its numbers. A change in another field of the transform
    // fails even if that field kept its shape.
    if (u.name_text() != "m_or" || !values_match_in_shape(u.value, v.value)) return false;
  }
  return true;
}

// The patch of one changed record, or its refusal.
RvtResult<std::vector<ObjectPatch>> placement_patches(const TransferContext& context,
                                                      const RawRecordKey& key,
                                                      std::span<const std::uint8_t> source,
                                                      std::span<const std::uint8_t> donor) {
  const ClassTable& classes = *context.classes;
  auto a = decode_whole_record(classes, source);
  if (!a) return fail(a.error());
  auto b = decode_whole_record(classes, donor);
  if (!b) return fail(b.error());
  // The loop below pairs objects by position and looks up `spans[i]` for each, so both records
  // need equal object counts and one span per object. Equal pointer targets ensure that the
  // donor's fields still refer to the same objects.
  if (a->pointer_targets != b->pointer_targets || a->objects.size() != b->objects.size() ||
      a->spans.size() != a->objects.size() || b->spans.size() != b->objects.size())
    return fail(refused("native archive topology changed"));
  std::vector<ObjectPatch> patches;
  static const OverrideLengths none;
  for (std::size_t i = 0; i < a->objects.size(); ++i) {
    const ObjectEntry& x = a->objects[i];
    const ObjectEntry& y = b->objects[i];
    if (x.index != y.index || x.object.tag != y.object.tag ||
        x.object.fields.size() != y.object.fields.size())
      return fail(refused("native object identities changed"));
    // An object with the same bytes on both sides needs no patch and is not checked against the
    // allowed fields.
    if (same_span(source, a->spans[i], donor, b->spans[i])) continue;
    const ClassDef* def = classes.class_def(x.object.tag);
    if (!def) return fail(refused("unknown native object class"));
    const auto allowed =
        allowed_placement_fields(key.first, key.second == context.wall_id, def->name);
    for (std::size_t f = 0; f < x.object.fields.size(); ++f) {
      const ObjectField& u = x.object.fields[f];
      const ObjectField& v = y.object.fields[f];
      bool ok = u.name_text() == v.name_text();
      if (ok && !u.value.eq(v.value)) {
        const std::string& name = u.name_text();
        // A changed field must be on the list for this class, frame kind and role of the record.
        // `m_Trf` gets the stricter test, since a comparison of shape alone would also let the
        // numbers of its other fields change.
        ok = std::ranges::find(allowed, name) != allowed.end() &&
             (name == "m_Trf" ? transform_origin_moved(u.value, v.value)
                              : values_match_in_shape(u.value, v.value));
      }
      if (!ok) return fail(refused("non-placement change in native " + def->name));
    }
    // Encoding the donor's object must give back the donor's stored bytes. This shows that the
    // decoded fields hold all that the object's span holds, so that writing them elsewhere loses
    // nothing.
    auto encoded = encode_object_to_vec(classes, none, y.object);
    if (!encoded) return fail(refused(encoded.error()));
    const ByteRange& r = b->spans[i];
    if (!std::ranges::equal(*encoded, donor.subspan(r.start, r.end - r.start)))
      return fail(refused("native destination object does not re-encode exactly"));
    // The patch carries all of the donor object's fields, not just the changed ones; the others
    // have been found equal above.
    patches.push_back({i, y.object.fields, y.object.tag});
  }
  // This function is called for bodies that differ. If no object differs, the change lies outside
  // the objects' spans, where no patch can express it.
  if (patches.empty()) return fail(refused("the native position change has no decoded patch"));
  return patches;
}

// Owns both inflated copies of a frame, because `walk_frame` overwrites parts of them as it goes.
struct FramePair {
  std::vector<std::uint8_t> a;
  std::vector<std::uint8_t> b;
  std::uint32_t kind = 0;
};

// The differing frames of a partition in two files, inflated; none when
// the payloads are equal.
RvtResult<std::vector<FramePair>> differing_frames(const RvtFile& first, const RvtFile& second,
                                                   const std::string& path) {
  auto pa = first.read_stream_payload(path, first.limits().max_stream_bytes);
  if (!pa) return fail(pa.error());
  auto pb = second.read_stream_payload(path, second.limits().max_stream_bytes);
  if (!pb) return fail(pb.error());
  std::vector<FramePair> out;
  if (*pa == *pb) return out;
  const PartitionIndex ia = partition_frames_of(*pa);
  const PartitionIndex ib = partition_frames_of(*pb);
  const RvtError layout = refused("native frame layout differs in " + path);
  // The payloads differ at this point, so finding no frames is refused too; otherwise the empty
  // result would read as no difference.
  if (ia.frames.empty() || ia.frames.size() != ib.frames.size()) return fail(layout);
  for (std::size_t i = 0; i < ia.frames.size(); ++i) {
    const PartitionFrame& fa = ia.frames[i];
    const PartitionFrame& fb = ib.frames[i];
    if (fa.frame_kind != fb.frame_kind || fa.records_len != fb.records_len) return fail(layout);
    auto da = inflate_partition_frame(*pa, fa, first.limits().max_inflated_bytes);
    if (!da) return fail(da.error());
    auto db = inflate_partition_frame(*pb, fb, second.limits().max_inflated_bytes);
    if (!db) return fail(db.error());
    if (da->size() != db->size()) return fail(layout);
    // Frames may be stored differently and still inflate to the same bytes; those are not
    // reported.
    if (*da == *db) continue;
    if (!is_known_frame_kind(fa.frame_kind))
      return fail(refused("other native frame changed in " + path));
    out.push_back({std::move(*da), std::move(*db), fa.frame_kind});
  }
  return out;
}

// Walks the records of interest of one differing frame: places checked,
// `visit` run on each changed body, both copies blanked, the rest equal.
template <class Visit>
RvtResult<void> walk_frame(FramePair& frame, const std::set<RawRecordKey>& keys,
                           const std::string& path, Visit&& visit) {
  // A key found in just one of the two copies is neither visited nor blanked, so its bytes still
  // count in the final comparison.
  std::map<RawRecordKey, Placed> wanted;
  for (const auto& [key, placed] : records_of(frame.a, frame.kind))
    if (keys.contains(key)) wanted.emplace(key, placed);
  for (const auto& [key, placed] : records_of(frame.b, frame.kind)) {
    const auto it = wanted.find(key);
    if (it == wanted.end()) continue;
    const Placed& mine = it->second;
    // Equal offset and length mean that blanking clears the same bytes on both sides. A record at
    // 40 in one copy and at 44 in the other is refused, even if its body is the same.
    if (mine.offset != placed.offset || mine.len != placed.len)
      return fail(refused("native placement shifted the record layout"));
    const auto body_a = std::span<const std::uint8_t>(frame.a).subspan(mine.offset, mine.len);
    const auto body_b = std::span<const std::uint8_t>(frame.b).subspan(placed.offset, placed.len);
    // The visitor must run before the blanking, as both spans look straight into the frame
    // buffers.
    if (!std::ranges::equal(body_a, body_b))
      if (auto seen = visit(key, body_a, body_b); !seen) return fail(seen.error());
    blank(frame.a, mine);
    blank(frame.b, placed);
  }
  // With the named records cleared, a byte that still differs belongs to something the caller did
  // not name, including the length stored ahead of a tagged record.
  if (frame.a != frame.b) return fail(refused("other project data changed in " + path));
  return {};
}

}  // namespace

// An empty list means that no field of the class may change. The same class can get different
// answers: in graphics frames `InstanceInfo` may change `m_Trf` outside the wall's record, but
// nothing within it. The returned views point at string literals, so they stay valid after
// `class_name` is gone.
std::vector<std::string_view> allowed_placement_fields(std::uint32_t frame_kind, bool wall_record,
                                                       std::string_view class_name) {
  if (frame_kind == kPlainFrameKind && class_name == "Outline") return {"m_minmax"};
  if (frame_kind == kElementFrameKind) {
    if (class_name == "FamilyInstance") return {"m_hostParam", "m_instOrigin"};
    if (!wall_record && class_name == "InstanceInfo") return {"m_Trf"};
  }
  if (frame_kind == kGraphicsFrameKind) {
    if (wall_record) {
      if (class_name == "EdgeLoop") return {"m_Envelope"};
      if (class_name == "GFilling") return {"m_placer"};
      if (class_name == "Plane") return {"m_origin"};
      if (class_name == "Edge") return {"m_firstAndLastEdgePnts"};
    } else {
      if (class_name == "InstanceInfo") return {"m_Trf"};
      if (class_name == "GElement") return {"m_bBox", "m_tightbBox"};
    }
  }
  return {};
}

// Lets floating-point numbers differ while everything around them stays equal, descending through
// lists and objects. A change from 3.0 to 4.5 passes; an integer going from 3 to 4, a list growing
// from three items to four, or a number becoming infinite does not.
bool values_match_in_shape(const ArchiveValue& a, const ArchiveValue& b) {
  if (a.eq(b)) return true;
  if (const auto* x = a.get_if<av::F64>()) {
    const auto* y = b.get_if<av::F64>();
    return y && std::isfinite(x->value) && std::isfinite(y->value);
  }
  if (const auto* x = a.get_if<av::List>()) {
    const auto* y = b.get_if<av::List>();
    if (!y || x->items.size() != y->items.size()) return false;
    for (std::size_t i = 0; i < x->items.size(); ++i)
      if (!values_match_in_shape(x->items[i], y->items[i])) return false;
    return true;
  }
  if (const auto* x = a.get_if<av::Obj>()) {
    const auto* y = b.get_if<av::Obj>();
    if (!y || x->tag != y->tag || x->fields.size() != y->fields.size()) return false;
    for (std::size_t i = 0; i < x->fields.size(); ++i)
      if (x->fields[i].name_text() != y->fields[i].name_text() ||
          !values_match_in_shape(x->fields[i].value, y->fields[i].value))
        return false;
    return true;
  }
  return false;
}

RvtResult<DecodedRecord> decode_whole_record(const ClassTable& classes,
                                             std::span<const std::uint8_t> body) {
  if (body.size() < 2) return fail(refused("truncated record"));
  static const OverrideLengths none;
  // The first two bytes hold the class tag, low byte first: 34 12 in hex gives 0x1234, or 4660.
  // The object data starts right after them, hence the start position 2.
  const std::uint16_t tag = load_u16le(body.data());
  DecodedRecord record = decode_record(classes, none, body, 2, tag, kElementRootIndex);
  // Decoding has to end exactly at the end of the body, so leftover bytes are refused as well as
  // missing ones.
  if (!record.complete() || record.end != body.size())
    return fail(refused(fmt::format("incomplete native record for class tag {}", tag)));
  return record;
}

// Replaces the fields and tag of each patched object and returns the indices of those objects. The
// index is a position in `objects`, so the record must have the object order of the one the
// patches were made from. Patches before a refused one stay applied.
NumbersOrRefusal apply_object_patches(const std::vector<ObjectPatch>& patches,
                                      DecodedRecord& record) {
  std::vector<std::uint64_t> changed;
  for (const ObjectPatch& p : patches) {
    if (p.index >= record.objects.size())
      return std::unexpected(std::string("native placement patch outside the record"));
    Object& object = record.objects[p.index].object;
    object.fields = p.fields;
    object.tag = p.tag;
    changed.push_back(p.index);
  }
  return changed;
}

RvtResult<void> collect_partition_placement_edits(const RvtFile& source, const RvtFile& donor,
                                                  const std::string& path,
                                                  const std::set<RawRecordKey>& keys,
                                                  TransferContext& context) {
  auto frames = differing_frames(source, donor, path);
  if (!frames) return fail(frames.error());
  for (FramePair& frame : *frames) {
    auto walked = walk_frame(
        frame, keys, path,
        [&](const RawRecordKey& key, std::span<const std::uint8_t> a,
            std::span<const std::uint8_t> b) -> RvtResult<void> {
          // The set lives in the context and spans calls, so a record that changed in two
          // partitions is refused as well as one visited twice here.
          if (!context.changed_keys.insert(key).second)
            return fail(refused("duplicate changed native record"));
          context.changed_partitions.insert(path);
          auto patches = placement_patches(context, key, a, b);
          if (!patches) return fail(patches.error());
          RecordEdit edit;
          edit.label = context.label;
          edit.element_id = static_cast<std::uint64_t>(key.second);
          // Counts kinds from the plain one: frame kinds 101, 102 and 103 become 0, 1 and 2.
          edit.record_kind = static_cast<std::uint8_t>(key.first - kPlainFrameKind);
          // The edit runs after this call has returned, so the patches move into shared storage
          // that the callback keeps alive; copies of the edit then share one unchanging list.
          auto shared = std::make_shared<const std::vector<ObjectPatch>>(std::move(*patches));
          edit.edit_fn = [shared](const ClassTable&, DecodedRecord& record) {
            return apply_object_patches(*shared, record);
          };
          context.edits.push_back(std::move(edit));
          return {};
        });
    if (!walked) return fail(walked.error());
  }
  return {};
}

// The excluded records may differ in content but not in place: `walk_frame` still requires the
// same offset and length for those present in both files.
RvtResult<void> require_same_partition(const RvtFile& base, const RvtFile& other,
                                       const std::string& path,
                                       const std::set<RawRecordKey>& excluded) {
  auto frames = differing_frames(base, other, path);
  if (!frames) return fail(frames.error());
  for (FramePair& frame : *frames) {
    auto walked = walk_frame(frame, excluded, path,
                             [](const RawRecordKey&, std::span<const std::uint8_t>,
                                std::span<const std::uint8_t>) -> RvtResult<void> { return {}; });
    if (!walked) return fail(walked.error());
  }
  return {};
}

RvtResult<RawRecordMap> collect_partition_records(const RvtFile& file, const std::string& path,
                                                  const std::set<RawRecordKey>& keys) {
  auto payload = file.read_stream_payload(path, file.limits().max_stream_bytes);
  if (!payload) return fail(payload.error());
  const PartitionIndex index = partition_frames_of(*payload);
  RawRecordMap out;
  for (const PartitionFrame& frame : index.frames) {
    // Frames of kinds that no key asks for are skipped before the cost of inflating them.
    if (!std::ranges::any_of(keys,
                             [&](const RawRecordKey& k) { return k.first == frame.frame_kind; }))
      continue;
    auto data = inflate_partition_frame(*payload, frame, file.limits().max_inflated_bytes);
    if (!data) return fail(data.error());
    for (const auto& [key, placed] : records_of(*data, frame.frame_kind)) {
      if (!keys.contains(key)) continue;
      const auto body = std::span<const std::uint8_t>(*data).subspan(placed.offset, placed.len);
      // The body is copied because `data` ends with this frame. A key met twice in the partition
      // is refused rather than settled by order, while a key never met is simply absent from the
      // result, which the caller has to check.
      if (!out.emplace(key, std::vector(body.begin(), body.end())).second)
        return fail(refused("duplicate native record identity"));
    }
  }
  return out;
}

}  // namespace quelmar
