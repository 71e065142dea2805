/*
 * Proves that a project is the direct successor of the revision a replay plan describes, then
 * gathers the plan's records from the project's sole partition. read_consolidated_opening_records
 * drives the work: partition numbers and the raw element table are compared first, then the
 * content marker, then the history, and the frame scans run last. For the history, both tables are
 * decoded by read_document_increment_table and compared increment by increment in
 * history_extends_by_one_increment. A mismatch anywhere ends the read with an error, so records
 * come back only for a project that passed all the checks.
 */
#include "quelmar/native_openings/consolidated_opening_records.hpp"

#include <limits>
#include <set>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_openings/witness_partition_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace quelmar {
namespace {

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

constexpr const char* kHistoryStream = "Global/DocumentIncrementTable";
// The last marker field read is the four bytes at offset 14, so a payload needs 14 + 4 = 18 bytes
// before the marker is loaded.
constexpr std::size_t kContentMarkerBytes = 18;

const Object* as_object(const ArchiveValue& v) { return v.get_if<av::Obj>(); }

// Gives none both for an absent field and for one that is not an integer. Callers compare the
// optional directly with a number, so either case counts as a mismatch without a separate test.
std::optional<std::int64_t> int_field(const Object& o, std::string_view name) {
  const ArchiveValue* v = o.field(name);
  const auto* i = v ? v->get_if<av::Int>() : nullptr;
  return i ? std::optional(i->value) : std::nullopt;
}

// The pointer is borrowed from the object and is null when the field is absent or is not a list.
const av::List* list_field(const Object& o, std::string_view name) {
  const ArchiveValue* v = o.field(name);
  return v ? v->get_if<av::List>() : nullptr;
}

// Both absent, or both present and equal.
bool same_if_present(const Object& a, const Object& b, std::string_view name) {
  const ArchiveValue* x = a.field(name);
  const ArchiveValue* y = b.field(name);
  return (!x && !y) || (x && y && x->eq(*y));
}

// An earlier increment that the consolidating save marked with one more
// version and no elements.
bool increment_marked(const Object& b, const Object& p, std::int64_t n, bool last) {
  // b is the increment as the witness holds it, p the same increment in the project.
  const av::List* bv = list_field(b, "m_incrementVersions");
  const av::List* pv = list_field(p, "m_incrementVersions");
  // An absent m_totalElements differs from 0 too and is refused. The emptiness test has to come
  // before back() and before l - 1 below, which would wrap for an empty list.
  if (!bv || !pv || int_field(p, "m_totalElements") != 0 || pv->items.empty()) return false;
  const std::size_t l = pv->items.size();
  const Object* newest = as_object(pv->items.back());
  // The project's list is the witness's plus one entry at the end: with two versions in b, p needs
  // three, the first two equal and the third the mark.
  if (!newest || l - 1 != bv->items.size()) return false;
  for (std::size_t i = 0; i + 1 < l; ++i)
    if (!pv->items[i].eq(bv->items[i])) return false;
  // The mark names increment n, the witness's newest, as its cause and counts zero elements.
  if (!increment_version_matches(*newest, n, 0)) return false;
  if (b.tag != p.tag || b.fields.size() != p.fields.size()) return false;
  // Fields are compared by position, so a reordered field is refused like a renamed one. Only the
  // element total and the version list may differ, and in the newest earlier increment also
  // m_atimeStamp; any other difference means the history was rewritten.
  for (std::size_t f = 0; f < b.fields.size(); ++f) {
    const std::string& name = b.fields[f].name_text();
    if (name != p.fields[f].name_text()) return false;
    if (b.fields[f].value.eq(p.fields[f].value)) continue;
    if (name != "m_totalElements" && name != "m_incrementVersions" &&
        !(last && name == "m_atimeStamp"))
      return false;
  }
  return true;
}

}  // namespace

RvtResult<DecodedRecord> read_document_increment_table(const ClassTable& classes,
                                                       std::span<const std::uint8_t> payload,
                                                       std::uint64_t inflate_cap) {
  const auto member = inflate_global_member(payload, inflate_cap);
  const auto tag = classes.tag_of("DocumentIncrementTable");
  if (!tag) return fail(refused("missing native document history class"));
  const RvtError incomplete = refused("incomplete native document history");
  // The data opens with the class tag in two little-endian bytes, which is why decoding starts at
  // offset 2. The size test must precede the load, and a failed inflate is reported with the same
  // text.
  if (!member || member->data.size() < 2 || load_u16le(member->data.data()) != *tag)
    return fail(incomplete);
  static const OverrideLengths none;
  const std::span<const std::uint8_t> data(member->data);
  DecodedRecord record = decode_record(classes, none, data, 2, *tag, kElementRootIndex);
  // The table has to be a single object followed by exactly four zero bytes. A record ending at
  // offset 100 therefore needs 104 bytes of data; trailing content of any other length or value is
  // refused.
  if (record.error || record.stopped_at_blob || record.objects.size() != 1 ||
      record.end + 4 != data.size() || load_u32le(data.data() + record.end) != 0)
    return fail(incomplete);
  return record;
}

std::optional<std::vector<ArchiveValue>> document_increments(const DecodedRecord& table) {
  const Object* root = table.root();
  if (!root) return std::nullopt;
  const av::List* increments = list_field(*root, "m_increments");
  const av::List* permutation = list_field(*root, "m_permutation");
  const ArchiveValue* local = root->field("m_localIncrements");
  // Dereferencing m_increments again is sound here because a null list pointer has already ended
  // the condition.
  if (!increments || !permutation || !permutation->items.empty() || !local ||
      !local->eq(*root->field("m_increments")))
    return std::nullopt;
  return increments->items;
}

// An absent field never matches. The project's added increment is checked with cause -1 and its
// own total, a mark on an earlier increment with cause n and total 0.
bool increment_version_matches(const Object& version, std::int64_t caused_by, std::int64_t total) {
  return int_field(version, "m_causedByIncrementNumber") == caused_by &&
         int_field(version, "m_totalElements") == total;
}

bool history_extends_by_one_increment(const DecodedRecord& witness, const DecodedRecord& project,
                                      std::int64_t next) {
  const auto b = document_increments(witness);
  const auto p = document_increments(project);
  // The witness must have at least one increment, and the project exactly one more, so both back()
  // calls below have an element.
  if (!b || !p || b->empty() || p->size() != b->size() + 1) return false;
  const Object* bl = as_object(b->back());
  const Object* pl = as_object(p->back());
  if (!bl || !pl) return false;
  // With next = 8, n is 7: the witness's last increment must be numbered 7 and the project's last
  // 8.
  const std::int64_t n = next - 1;
  const ArchiveValue* overwrite = pl->field("m_overwrite");
  if (int_field(*bl, "m_majorVersion") != n || int_field(*pl, "m_majorVersion") != n + 1 ||
      !overwrite || !overwrite->is<av::Bool>() || !overwrite->eq(av::Bool{true}) ||
      !same_if_present(*bl, *pl, "m_greatest") || !same_if_present(*bl, *pl, "m_totalEpisodes"))
    return false;
  const av::List* versions = list_field(*pl, "m_incrementVersions");
  const auto total = int_field(*pl, "m_totalElements");
  // The added increment carries a single version whose total equals the increment's own, and that
  // total must be positive.
  if (!versions || versions->items.size() != 1 || !total || *total <= 0) return false;
  const Object* version = as_object(versions->items.front());
  if (!version || !increment_version_matches(*version, -1, *total)) return false;
  // Each earlier increment is either unchanged or carries just the mark. The last flag is set only
  // for the witness's newest one, the only place where a changed time stamp is accepted.
  for (std::size_t i = 0; i < b->size(); ++i) {
    if ((*b)[i].eq((*p)[i])) continue;
    const Object* x = as_object((*b)[i]);
    const Object* y = as_object((*p)[i]);
    if (!x || !y || !increment_marked(*x, *y, n, i + 1 == b->size())) return false;
  }
  return true;
}

RvtResult<ConsolidatedOpeningRecords> read_consolidated_opening_records(
    const OpeningReplayPlan& plan, const RvtFile& project) {
  std::vector<std::string> partitions;
  for (const std::string& s : project.list_streams())
    if (s.size() >= 11 && s.starts_with("Partitions/")) partitions.push_back(s);
  // No partition is refused just as two are.
  if (partitions.size() != 1)
    return fail(refused("expected one consolidated native opening partition"));
  const std::string& partition = partitions.front();
  const auto n = stream_partition_number(partition);
  if (!n || *n == std::numeric_limits<std::uint32_t>::max())
    return fail(refused("invalid consolidated project partition number"));
  const RvtError edition = refused("consolidated native opening element table or edition differs");
  const auto m = stream_partition_number(plan.new_partition);
  // For a plan whose new partition is numbered 6, the project's partition must be numbered 7.
  if (!m || *n != *m + 1) return fail(edition);
  const std::uint64_t limit = project.limits().max_stream_bytes;
  auto table = project.read_stream(kElementTableStream, limit);
  if (!table) return fail(table.error());
  // The element table is compared byte for byte as stored, with no decoding, against the stream
  // the plan would write.
  const auto witnessed_table = plan.stream_writes.find(kElementTableStream);
  if (witnessed_table == plan.stream_writes.end() || witnessed_table->second != *table)
    return fail(edition);

  auto payload = project.read_stream_payload(partition, limit);
  if (!payload) return fail(payload.error());
  const ClassTable& classes = *plan.classes;
  const auto marker_tag = classes.tag_of("ContentMarker");
  if (!marker_tag) return fail(refused("missing native project content marker class"));
  // The lengths are tested before the loads: the table needs 6 bytes because four are read from
  // offset 2. Those four must equal the marker's four at offset 14. The table bytes come from
  // plan.element_table, so having the stream in stream_writes is not enough.
  if (payload->size() < kContentMarkerBytes || !plan.element_table ||
      plan.element_table->size() < 6 || load_u16le(payload->data() + 8) != *marker_tag ||
      load_u32le(payload->data() + 14) != load_u32le(plan.element_table->data() + 2))
    return fail(refused("invalid consolidated project content marker"));

  const auto witnessed_history = plan.stream_writes.find(kHistoryStream);
  if (witnessed_history == plan.stream_writes.end())
    return fail(refused("consolidated native opening history differs"));
  const std::uint64_t cap = project.limits().max_inflated_bytes;
  // The plan keeps the history as a whole stream, so its CRC blocks are stripped here; the
  // project's history is read as a payload instead.
  auto base =
      read_document_increment_table(classes, strip_crc_blocks(witnessed_history->second), cap);
  if (!base) return fail(base.error());
  auto history = project.read_stream_payload(kHistoryStream, limit);
  if (!history) return fail(history.error());
  auto current = read_document_increment_table(classes, *history, cap);
  if (!current) return fail(current.error());
  // The cast comes before the addition, so the sum is formed in 64 bits.
  if (!history_extends_by_one_increment(*base, *current, static_cast<std::int64_t>(*n) + 1))
    return fail(refused("consolidated native opening history differs"));

  // Only the keys are taken. The plan's record bodies are not compared here, nor is it checked
  // after the scans that every wanted key was found; both are left to the caller.
  std::set<RawRecordKey> wanted;
  for (const auto& [key, body] : plan.placement_records) wanted.insert(key);
  ConsolidatedOpeningRecords out{partition, {}};
  // The scan options take one frame kind at a time, so the partition is scanned three times, and
  // the results gather in the same out.records.
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    ScanOptions options;
    options.frame_kind = kind;
    options.unreadable = UnreadableFrame::Fail;
    ConsolidatedCopyContext context{4, wanted, out.records};
    auto scanned = scan_partitions_with<Found>(
        project, partition, 4,
        [&](const RunView& run) { return collect_consolidated_opening_records(context, run); },
        options);
    if (scanned.is_error()) return fail(scanned.error());
  }
  return out;
}

}  // namespace quelmar
