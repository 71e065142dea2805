/*
 * Settles the colours of appearance assets from copies met in record order, some decoded on the
 * spot and some noted by place alone. The merges keep an asset either in `appearance_colours`, as
 * one colour, or in `held_appearances`, as an ordered list of copies; its first held copy moves it
 * from the former to the latter. After the walk, with the materials known, the resolve step reads
 * back the noted copies that can still matter and writes the deciding colour to
 * `appearance_colours`.
 */
#include "quelmar/grep_mesh/held_appearances.hpp"

#include <set>
#include <utility>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/record_pass_support.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/records_on_demand.hpp"

namespace quelmar {

void merge_appearance_colour(GeometryScan& scan, std::int64_t id,
                             const std::optional<Colour>& colour) {
  if (!colour) return;
  // Once a copy is held, a later colour queues behind it: written straight to the colours, it
  // would lose its place in the order that decides.
  if (const auto held = scan.held_appearances.find(id); held != scan.held_appearances.end())
    held->second.emplace_back(*colour);
  else
    scan.appearance_colours.insert_or_assign(id, *colour);
}

void merge_held_appearance(GeometryScan& scan, std::int64_t id, StreamRecordPlace place) {
  std::vector<AppearanceCopy>& copies = scan.held_appearances[id];
  // The first held copy finds the list empty and moves in the colour known so far, so red and then
  // a held copy gives [red, place]. `extract` also takes the asset out of the scan's colours.
  if (copies.empty())
    if (auto known = scan.appearance_colours.extract(id)) copies.emplace_back(known.mapped());
  copies.emplace_back(std::move(place));
}

std::optional<Colour> appearance_colour_of_body(const ClassTable& table, std::uint64_t id,
                                                std::span<const std::uint8_t> body) {
  static const OverrideLengths kNoOverrides;
  const RecordSpan span{id, 0, body.size(), 0};
  // Read for its colour and dropped: its field lists go in an arena of its own.
  const ArenaDecodedRecord decoded(table, kNoOverrides, body, span, LongByteLists::LeftOut,
                                   NumberLists::Packed);
  const DecodedRecord& record = decoded.record();
  if (!record.root() || !record_pass::decoded_strictly(record)) return std::nullopt;
  return appearance_colour(record);
}

void resolve_held_appearances(GeometryScan& scan, RecordsOnDemand& records) {
  // Taken out whole, so the scan holds nothing afterwards, on the early return as well.
  HeldAppearances held = std::move(scan.held_appearances);
  scan.held_appearances = {};
  if (held.empty()) return;
  std::set<std::int64_t> wanted;
  for (const MaterialRecord& material : scan.materials)
    if (takes_asset_colour(material)) wanted.insert(material.asset_id);
  // Of each wanted asset, the held copies after the last decoded one: only
  // they can give a later colour. Noted all at once, so that each stream
  // is walked once for all of them.
  struct Asked {
    std::int64_t id;
    std::size_t copy;
    std::size_t number;
  };
  std::vector<Asked> asked;
  for (const std::int64_t id : wanted) {
    const auto copies = held.find(id);
    if (copies == held.end()) continue;
    // Goes from the last copy back and stops at a decoded colour: [place, blue] asks for nothing,
    // [red, place] for copy 1.
    for (std::size_t k = copies->second.size(); k-- > 0;) {
      const auto* place = std::get_if<StreamRecordPlace>(&copies->second[k]);
      if (!place) break;
      asked.push_back({id, k, records.note(*place)});
    }
  }
  std::vector<std::size_t> numbers;
  numbers.reserve(asked.size());
  for (const Asked& a : asked) numbers.push_back(a.number);
  const auto bodies = records.bodies(numbers);
  const auto colours = record_pass::indexed_map<std::optional<Colour>>(
      asked.size(), [&](std::size_t i) -> std::optional<Colour> {
        const RvtResult<RecordBody>& body = *bodies[i];
        if (!body) return std::nullopt;
        return appearance_colour_of_body(scan.classes(), static_cast<std::uint64_t>(asked[i].id),
                                         *body);
      });
  // Asked from each asset's last copy back: the first colour found decides.
  std::map<std::int64_t, std::map<std::size_t, std::optional<Colour>>> read;
  for (std::size_t i = 0; i < asked.size(); ++i) read[asked[i].id][asked[i].copy] = colours[i];
  for (const std::int64_t id : wanted) {
    const auto copies = held.find(id);
    if (copies == held.end()) continue;
    std::optional<Colour> colour;
    // A copy read without a colour lets the search go on to the one before it: [red, place] with
    // an unreadable place gives red. Both loops stop at the same decoded colour, so each place met
    // here was asked for above.
    for (std::size_t k = copies->second.size(); k-- > 0 && !colour;) {
      if (const auto* decoded = std::get_if<Colour>(&copies->second[k]))
        colour = *decoded;
      else
        colour = read[id][k];
    }
    if (colour) scan.appearance_colours.insert_or_assign(id, *colour);
  }
}

}  // namespace quelmar
