#include "quelmar/writeback/root_patch.hpp"

#include <algorithm>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {
namespace {

using Patched = std::expected<std::vector<std::uint8_t>, std::string>;

// The root follows its class tag.
constexpr std::uint64_t kRootStart = 2;

struct ReadRoot {
  Object object;
  std::uint64_t end = 0;
  std::vector<PointerEntry> pointers;
};

// The root of `body` read alone, as the record walk reads it: the same
// bytes (the list counts it checks against the bytes left see the whole
// body), no override lengths, embedding depth 0.
std::optional<ReadRoot> read_root(const ClassTable& table, std::span<const std::uint8_t> body) {
  static const OverrideLengths none;
  ReadRoot root;
  root.end = kRootStart;
  auto object = decode_standalone_object(table, none, body, root.end, load_u16le(body.data()),
                                         &root.pointers);
  if (!object) return std::nullopt;
  root.object = std::move(*object);
  return root;
}

// What a root-only edit is given: the root, where it lies and under which
// index, and its owning pointers, whose targets were not read.
DecodedRecord root_alone(ReadRoot root) {
  DecodedRecord record;
  record.values = ObjectValues::Root;
  record.root_index = kElementRootIndex;
  record.end = root.end;
  std::vector<std::uint64_t> targets;
  for (const PointerEntry e : root.pointers)
    if (pointer_entry_owning(e)) targets.push_back(kNoPosition);
  record.objects.push_back({kElementRootIndex, std::move(root.object)});
  record.spans.push_back({kRootStart, root.end});
  record.children.emplace_back();
  record.pointer_targets.push_back(std::move(targets));
  set_slot(record.slots, kElementRootIndex, 0);
  return record;
}

}  // namespace

std::optional<Patched> patch_record_root(const ClassTable& table,
                                         std::span<const std::uint8_t> body,
                                         const std::vector<const RecordEdit*>& edits) {
  static const OverrideLengths none;
  if (edits.empty() || body.size() < kMinRecordBodyBytes ||
      !std::all_of(edits.begin(), edits.end(), [](const RecordEdit* e) { return e->root_only; }))
    return std::nullopt;
  auto root = read_root(table, body);
  if (!root) return std::nullopt;
  const auto stored = body.subspan(kRootStart, root->end - kRootStart);
  // The encoder must write the unedited root as stored before its bytes of
  // the edited one are trusted in the stored ones' place.
  auto before = encode_object_to_vec(table, none, root->object);
  if (!before || !std::equal(before->begin(), before->end(), stored.begin(), stored.end()))
    return std::nullopt;
  const std::uint64_t root_end = root->end;
  const std::vector<PointerEntry> pointers = root->pointers;

  DecodedRecord record = root_alone(std::move(*root));
  bool changed = false;
  for (const RecordEdit* edit : edits) {
    auto positions = edit->edit_fn(table, record);
    if (!positions) return Patched(std::unexpected(positions.error()));
    if (is_probe(edit->record_kind) && !positions->empty())
      return Patched(std::unexpected(std::string("a probe changed its record")));
    // Another object named, or objects added: the whole-record path reads
    // every object and says what is wrong with that.
    if (std::any_of(positions->begin(), positions->end(), [](std::uint64_t p) { return p != 0; }))
      return std::nullopt;
    changed = changed || !positions->empty();
  }
  if (record.objects.size() != 1) return std::nullopt;
  std::vector<std::uint8_t> out(body.begin(), body.end());
  if (!changed) return Patched(std::move(out));

  auto after = encode_object_to_vec(table, none, record.objects.front().object);
  if (!after || after->size() != stored.size()) return std::nullopt;
  std::copy(after->begin(), after->end(), out.begin() + static_cast<std::ptrdiff_t>(kRootStart));
  // The new root reads back to the same end with the same pointers, so the
  // walk over the objects after it is the stored record's own.
  auto back = read_root(table, out);
  if (!back || back->end != root_end || back->pointers != pointers) return std::nullopt;
  return Patched(std::move(out));
}

}  // namespace quelmar
