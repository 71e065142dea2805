/*
 * Two stages of scanning fill one map of decoded records, keyed by element id and frame kind, and
 * the readings are worked out from that map at the end. The element frames come first, because
 * they tell which instances are openings and which walls host them; the plain and graphics frames
 * are then filtered by those ids. `kept` runs through all the scans and decides between copies of
 * a record, so a copy must pass `takes_over` before it is stored.
 */
#include "quelmar/native_openings/opening_sweep.hpp"

#include <map>
#include <set>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_number.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

// An unexpected string converts to an expected of another value type, so one helper serves all
// three results of a reading.
std::unexpected<std::string> refusal(std::string text) { return std::unexpected(std::move(text)); }

// Scans `kind` in every partition stream; the visitor is told the number
// of the stream each batch comes from. A frame that does not inflate fails.
template <class Visit>
RvtResult<void> scan_kind(const RvtFile& file, unsigned width, std::uint32_t kind, Visit&& visit) {
  const PartitionRunWalk walk{width, {UnreadableFrame::Fail, kind}, {}, nullptr};
  return for_each_partition_run(file, walk, [&](std::string_view stream, const RunView& run) {
    // A stream name that yields no number counts as -1, so its copies lose to those of partition 0
    // and up.
    visit(partition_number_of(stream).value_or(-1), run);
  });
}

// Whether a copy from partition `number` is the one to keep: an element
// stored in several partitions is current in the highest-numbered one.
bool takes_over(std::map<std::pair<std::int64_t, std::uint32_t>, std::int64_t>& kept,
                std::int64_t id, std::uint32_t kind, std::int64_t number) {
  // With copies met in partitions 3, 5 and 4, the first is taken, 5 replaces it and 4 is turned
  // down. A second copy from the same partition is turned down too, so the first one met there
  // stays.
  const auto [it, added] = kept.try_emplace({id, kind}, number);
  if (added) return true;
  if (number <= it->second) return false;
  it->second = number;
  return true;
}

}  // namespace

RvtResult<std::vector<OpeningReading>> read_native_openings(const RvtFile& file) {
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  const ClassTable& table = **classes;
  const unsigned width = element_id_width(table);
  const auto instance = table.tag_of("FamilyInstance");
  const auto door = table.tag_of("FamInstDoor");
  const auto window = table.tag_of("FamInstWindow");
  std::vector<OpeningReading> out;
  // A schema without these classes gives an empty list, not an error.
  if (!instance || (!door && !window)) return out;

  // The instances whose specification pointer names a door or a window
  // class (the pointer carries its target's class), decoded whole, and the
  // bodies of the walls, of which only the hosts are decoded after.
  const auto wall_class = table.tag_of("VWall");
  const std::vector<bool> is_wall =
      wall_class ? subclass_mask(table, *wall_class) : std::vector<bool>{};
  NativeRecordMap records;
  std::map<std::int64_t, std::int64_t> hosts;  // instance → wall
  std::map<std::int64_t, bool> windows;
  std::map<std::int64_t, std::vector<std::uint8_t>> wall_bodies;
  std::map<std::pair<std::int64_t, std::uint32_t>, std::int64_t> kept;  // copy's partition
  auto elements =
      scan_kind(file, width, kElementFrameKind, [&](std::int64_t number, const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          const std::int64_t id = span_element_id(span);
          const auto cls = span_class_of(table, run.bytes, span);
          if (!cls) continue;
          // The mask is indexed by the tag less `kFirstClassTag`. A lower tag would turn into a
          // huge index, so it gets the mask's size instead, which the next test rejects. With no
          // wall class the mask is empty and nothing counts as a wall.
          const std::size_t at = *cls >= kFirstClassTag ? *cls - kFirstClassTag : is_wall.size();
          if (at < is_wall.size() && is_wall[at]) {
            if (takes_over(kept, id, kElementFrameKind, number)) {
              const auto body = span_body(run.bytes, span);
              // Stored undecoded, since a wall's record may be met before the opening that names
              // it as host.
              wall_bodies[id].assign(body.begin(), body.end());
            }
            continue;
          }
          if (cls != instance) continue;
          // The root object alone tells: its specification pointer carries
          // the class it points at.
          const auto data = run.bytes.first(span.clamped_end(run.bytes.size()));
          std::uint64_t position = span.offset + 2;
          const auto root = decode_standalone_object(table, {}, data, position, *cls);
          const ArchiveValue* spec = root ? root->field("m_oFamInstSpec") : nullptr;
          const auto* ptr = spec ? spec->get_if<av::Ptr>() : nullptr;
          if (!ptr || (ptr->tag != door && ptr->tag != window)) continue;
          if (!takes_over(kept, id, kElementFrameKind, number)) continue;
          windows[id] = ptr->tag == window;
          hosts[id] = field_element_id(*root, "m_hostId").value_or(0);
          records.insert_or_assign(std::pair(id, kElementFrameKind),
                                   decode_span(table, run.bytes, span));
        }
      });
  if (!elements) return fail(elements.error());
  if (windows.empty()) return out;
  std::set<std::int64_t> wanted;
  for (const auto& [id, wall] : hosts) {
    wanted.insert(id);
    if (wall <= 0) continue;
    wanted.insert(wall);
    const auto body = wall_bodies.find(wall);
    // Several openings may share a wall, which is decoded once. A host without a stored wall body
    // is passed over here.
    if (body == wall_bodies.end() || records.contains({wall, kElementFrameKind})) continue;
    const RecordSpan span{static_cast<std::uint64_t>(wall), 0, body->second.size(), 0};
    records.emplace(std::pair(wall, kElementFrameKind),
                    decode_element_record(table, {}, body->second, span));
  }

  // The headers and graphics of the openings and walls (their current copies).
  for (const std::uint32_t kind : {kPlainFrameKind, kGraphicsFrameKind}) {
    auto scanned = scan_kind(file, width, kind, [&](std::int64_t number, const RunView& run) {
      for (const RecordSpan& span : batch_records(run, width)) {
        const std::int64_t id = span_element_id(span);
        // The id test stands first so that these scans add only wanted records to `kept`. The
        // frame kind in the key keeps an element's header and graphics from competing with its
        // element record.
        if (!wanted.contains(id) || !takes_over(kept, id, kind, number)) continue;
        records.insert_or_assign(std::pair(id, kind), decode_span(table, run.bytes, span));
      }
    });
    if (!scanned) return fail(scanned.error());
  }

  for (const auto& [id, is_window] : windows) {
    const std::int64_t wall = hosts[id];
    // Each result starts as a refusal and is replaced once the records it needs are found. An
    // instance whose host has no record still gets its components read, while the other two stay
    // at "no host wall".
    OpeningReading r{id,
                     wall,
                     is_window,
                     refusal("no element record"),
                     refusal("no host wall"),
                     refusal("no host wall")};
    const auto element = records.find({id, kElementFrameKind});
    const auto host = records.find({wall, kElementFrameKind});
    if (element != records.end()) r.components = direct_component_pair(element->second, wall, id);
    if (element != records.end() && host != records.end()) {
      r.hosted = read_hosted_opening(table, records, wall, id,
                                     r.components ? *r.components : std::nullopt);
      auto line = wall_line_of(table, host->second);
      auto position = line ? opening_position_on_wall(*line, element->second)
                           : RvtResult<OpeningPosition>(std::unexpected(line.error()));
      // A failure becomes text inside this reading, so one opening without a position does not end
      // the sweep for the rest.
      if (position)
        r.position = *position;
      else
        r.position = refusal(position.error().text());
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace quelmar
