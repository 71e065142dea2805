#include "quelmar/writeback/element_table_rewrite.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/piecewise_deflate.hpp"
#include "quelmar/container/raw_deflate.hpp"
#include "quelmar/writeback/checksum_reblock.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kMemberHeaderEnd = kGlobalMemberOffset + 10;

// The table is compressed at zlib's fastest level: its entries repeat every
// 28 or 40 bytes, which the fastest level's matching finds as well as the
// higher ones (on the largest project 31.0 KB against 30.7 KB at level 3 and
// Revit's own 30.7 KB) in about half the time, and the table is compressed on
// every commit that adds or removes an element.
constexpr int kElementTableDeflateLevel = 1;

// From this size on the table is deflated and proven in pieces at once: a
// project grown to hundreds of thousands of elements has a table of more
// than ten megabytes, which one thread deflates and inflates again in tens
// of milliseconds on every delete. Smaller tables are written as before.
constexpr std::size_t kPiecewiseTableBytes = std::size_t{4} << 20;

std::int32_t i32_at(std::span<const std::uint8_t> d, std::uint64_t at) {
  return static_cast<std::int32_t>(load_u32le(d.data() + at));
}
std::int64_t i64_at(std::span<const std::uint8_t> d, std::uint64_t at) {
  return static_cast<std::int64_t>(load_u64le(d.data() + at));
}

RvtError error(const char* text) { return RvtError::malformed(text); }

struct Format {
  std::uint64_t first = 0;  // first entry offset
  std::uint64_t entry = 0;  // entry size
  std::uint64_t id_a = 0;
  std::uint64_t id_b = 0;
};

std::int64_t id_at(std::span<const std::uint8_t> d, bool ids_32bit, std::uint64_t at) {
  return ids_32bit ? i32_at(d, at) : i64_at(d, at);
}

}  // namespace

namespace {

// The table's leading u16 and element count: every entry added or removed
// changes the count, and nothing else before the changed entries.
constexpr std::size_t kCountEnd = 6;

// The new table's deflate data built on the stored member, where that
// member's first block ends before the first changed entry: its codes are
// kept and only what follows it is compressed (the largest project's table
// keeps 141 KB of its 216 KB). Nothing when the stored member is not laid
// out so; the result is proven by the read-back like any other.
std::optional<std::vector<std::uint8_t>> deflate_keeping_stored_start(
    const ElementTable& table, std::span<const std::uint8_t> data) {
  if (table.member_end < kMemberHeaderEnd + 8 || data.size() < kCountEnd ||
      table.data.size() < kCountEnd)
    return std::nullopt;
  const auto stored = std::span<const std::uint8_t>(table.payload)
                          .subspan(kMemberHeaderEnd, table.member_end - 8 - kMemberHeaderEnd);
  // The first changed byte after the count, found a piece at a time.
  constexpr std::size_t kPiece = 4096;
  const std::size_t common = std::min(data.size(), table.data.size());
  std::size_t tail = kCountEnd;
  while (tail < common) {
    const std::size_t n = std::min(kPiece, common - tail);
    if (std::memcmp(table.data.data() + tail, data.data() + tail, n) != 0) {
      while (table.data[tail] == data[tail]) ++tail;
      break;
    }
    tail += n;
  }
  return raw_deflate_keeping_first_block(stored, table.data, data, kCountEnd, tail,
                                         kElementTableDeflateLevel);
}

}  // namespace

RvtResult<RewrittenElementTable> encode_element_table(const ElementTable& table,
                                                      std::span<const std::uint8_t> data) {
  if (table.payload.size() < kMemberHeaderEnd || table.member_end > table.payload.size() ||
      table.member_end < kMemberHeaderEnd) {
    return fail(error("unexpected Global/ElemTable layout"));
  }
  if (data.size() > std::numeric_limits<std::uint32_t>::max())
    return fail(error("element table too large"));
  // The stream around `deflated`, read back as every reader reads the
  // table: the framing must split to our payload, the member must inflate
  // to our data, and the ids listed are those the reader finds there. This
  // is the one inflation of the new table; a commit compares these ids
  // instead of reading the table out of its new document again (whose
  // stream it proves to be these bytes). Nothing when it does not read back.
  const auto built =
      [&](std::span<const std::uint8_t> deflated,
          const MemberInflate& inflate = {}) -> RvtResult<std::optional<RewrittenElementTable>> {
    std::vector<std::uint8_t> payload;
    payload.reserve(kMemberHeaderEnd + deflated.size() + 8 + table.payload.size() -
                    table.member_end);
    payload.insert(payload.end(), table.payload.begin(), table.payload.begin() + kMemberHeaderEnd);
    payload.insert(payload.end(), deflated.begin(), deflated.end());
    std::uint8_t trailer[8];
    store_u32le(trailer, crc32(data));
    store_u32le(trailer + 4, static_cast<std::uint32_t>(data.size()));
    payload.insert(payload.end(), trailer, trailer + 8);
    payload.insert(payload.end(), table.payload.begin() + table.member_end, table.payload.end());

    // A fallback read has no layout: the stream is framed afresh then.
    auto stream = table.layout.empty() ? reblock_stream({}, {}, payload, 0)
                                       : reblock_stream_from_slice(table.stream, table.layout,
                                                                   payload, kGlobalMemberOffset);
    if (!stream) return fail(stream.error());
    auto back = parse_element_table(*stream, data.size(), inflate);
    if (!back || back->layout.empty() || back->payload != payload ||
        !std::equal(back->data.begin(), back->data.end(), data.begin(), data.end()))
      return std::optional<RewrittenElementTable>{};
    std::vector<std::int64_t> ids = back->ids;
    return std::optional<RewrittenElementTable>(
        RewrittenElementTable{std::move(*stream), std::move(ids),
                              std::make_shared<const ElementTable>(std::move(*back))});
  };
  // A large table is deflated in pieces, and its member inflated back piece
  // by piece against the data it must give: the reader's checks of the
  // framing, the member's trailer and the listed ids are the same.
  if (data.size() >= kPiecewiseTableBytes) {
    auto pieces = raw_deflate_in_pieces(data, kElementTableDeflateLevel);
    if (!pieces) return fail(pieces.error());
    const MemberInflate proven = [&](std::span<const std::uint8_t> input,
                                     std::uint64_t cap) -> std::optional<RawInflateResult> {
      const auto consumed = raw_deflate_pieces_inflate_to(input, pieces->pieces, data);
      if (!consumed || data.size() > cap) return std::nullopt;
      return RawInflateResult{std::vector<std::uint8_t>(data.begin(), data.end()), *consumed};
    };
    auto rewritten = built(pieces->stream, proven);
    if (!rewritten) return fail(rewritten.error());
    if (!*rewritten) return fail(error("rewritten element table does not read back"));
    return std::move(**rewritten);
  }
  // A kept code of the stored member may copy the count's old bytes: such a
  // table does not read back, and is compressed whole instead.
  if (const auto kept = deflate_keeping_stored_start(table, data)) {
    auto rewritten = built(*kept);
    if (!rewritten) return fail(rewritten.error());
    if (*rewritten) return std::move(**rewritten);
  }
  auto deflated = raw_deflate(data, kElementTableDeflateLevel);
  if (!deflated) return fail(deflated.error());
  auto rewritten = built(*deflated);
  if (!rewritten) return fail(rewritten.error());
  if (!*rewritten) return fail(error("rewritten element table does not read back"));
  return std::move(**rewritten);
}

RvtResult<std::vector<std::uint8_t>> encode_element_table_stream(
    const ElementTable& table, std::span<const std::uint8_t> data) {
  auto encoded = encode_element_table(table, data);
  if (!encoded) return fail(encoded.error());
  return std::move(encoded->stream);
}

namespace {

// Where the table's entries end and new ones go, for the two layouts this
// code rewrites; anything else is refused.
struct Layout {
  Format f;
  std::optional<ElementTableTrailer> trailer;  // 32-bit tables only
  std::uint64_t insert_at = 0;
  std::int64_t mark = -1;  // 64-bit: the id the tail may hold instead of −1
};

RvtResult<Layout> table_layout(const ElementTable& table) {
  const std::span<const std::uint8_t> d = table.data;
  const std::uint64_t n = d.size();
  Layout l;
  l.f = table.ids_32bit ? Format{kTable32FirstEntry, kTable32EntryBytes, 4, 8}
                        : Format{kTable64FirstEntry, kTable64EntryBytes, 12, 32};
  const Format& f = l.f;
  if (table.ids_32bit) {
    l.trailer = detect_element_table_trailer(d);
    l.insert_at = l.trailer ? l.trailer->end_mark
                            : (n >= f.first ? (n - f.first) / f.entry * f.entry + f.first : n);
  } else {
    // Only the project layout is understood well enough to be rewritten:
    // the entries, then exactly the 36 bytes that start with the end mark.
    const std::uint64_t count = n >= 6 ? load_u32le(d.data() + 2) : 0;
    l.insert_at = count == 0 ? 0 : f.first + (count - 1) * f.entry;
    // The tail's first word is −1 in most projects; others hold an element
    // id there (at most the greatest id), which then must not be removed.
    if (count == 0 || l.insert_at > n || n - l.insert_at != kTable64ProjectTailBytes)
      return fail(error("unexpected Global/ElemTable layout"));
    l.mark = i64_at(d, l.insert_at);
    const auto greatest = element_table_greatest_id(table);
    if (l.mark != -1 && (l.mark <= 0 || !greatest || l.mark > *greatest))
      return fail(error("unexpected Global/ElemTable layout"));
  }
  if (l.insert_at < f.first) return fail(error("element table trailer"));
  return l;
}

// The 32-bit secondary entries, which a rewrite keeps as they are: the
// element each one is keyed by (its first word) and the one it refers to.
template <typename Visit>
void for_each_secondary_entry(std::span<const std::uint8_t> d, const ElementTableTrailer& t,
                              Visit visit) {
  for (std::uint64_t e = t.end_mark + 8; e < t.tail; e += 24) visit(i32_at(d, e), i32_at(d, e + 8));
}

}  // namespace

std::map<std::int64_t, std::string> element_table_copy_refusals(
    const ElementTable& table, std::span<const std::int64_t> sources) {
  std::map<std::int64_t, std::string> refused;
  if (sources.empty()) return refused;
  auto layout = table_layout(table);
  // A sorted copy, not a node per id: a project lists tens of thousands.
  std::vector<std::int64_t> listed(table.ids.begin(), table.ids.end());
  if (!std::is_sorted(listed.begin(), listed.end())) std::sort(listed.begin(), listed.end());
  std::set<std::int64_t> indexed;
  if (layout && layout->trailer)
    for_each_secondary_entry(table.data, *layout->trailer,
                             [&](std::int32_t keyed, std::int32_t) { indexed.insert(keyed); });
  for (const std::int64_t source : sources) {
    if (!layout)
      refused.emplace(source, layout.error().text());
    else if (!std::binary_search(listed.begin(), listed.end(), source))
      refused.emplace(source, fmt::format("source element {} is not a model element (not in the "
                                          "element table)",
                                          source));
    else if (indexed.contains(source))
      refused.emplace(source, "element is also indexed by the secondary table");
  }
  return refused;
}

namespace {

// What a rewrite of the table does before it builds anything: the layout it
// rewrites, and the entries of the removed ids, each listed once. Every
// refusal of a rewrite but those of encoding the new table comes from here.
struct TableChange {
  Layout layout;
  std::vector<std::uint64_t> dropped;  // entry offsets, ascending
};

RvtResult<TableChange> plan_table_change(const ElementTable& table,
                                         std::span<const std::int64_t> removed,
                                         std::span<const AppendedElement> appended,
                                         const DirectoryIds& directory_ids) {
  const std::span<const std::uint8_t> d = table.data;
  const bool b32 = table.ids_32bit;
  auto layout = table_layout(table);
  if (!layout) return fail(layout.error());
  const Format f = layout->f;
  const auto& trailer = layout->trailer;
  const std::uint64_t insert_at = layout->insert_at;
  if (layout->mark != -1 &&
      std::find(removed.begin(), removed.end(), layout->mark) != removed.end())
    return fail(error("element is also indexed by the secondary table"));

  const std::set<std::int64_t> removed_set(removed.begin(), removed.end());
  std::set<std::int64_t> new_ids;
  for (const AppendedElement& a : appended) new_ids.insert(a.new_id);

  // 1. Directory slots go only onto new entries of a 32-bit table.
  if (!directory_ids.empty()) {
    bool ok = removed.empty() && b32 && trailer && directory_ids.size() == new_ids.size();
    const std::unordered_set<std::int64_t> listed(table.ids.begin(), table.ids.end());
    for (const auto& [id, slot] : directory_ids) {
      if (!ok) break;
      ok = new_ids.contains(id) &&
           (slot.slot == -1 || new_ids.contains(slot.slot) || listed.contains(slot.slot));
    }
    if (!ok) return fail(error("unexpected native project directory slots"));
  }

  // 2. The secondary table refers to elements too; we never rewrite it, so
  // an element it names may neither go nor be copied from.
  if (trailer) {
    std::set<std::int64_t> sources;
    for (const AppendedElement& a : appended) sources.insert(a.source_id);
    bool hit = removed_set.contains(i32_at(d, trailer->end_mark));
    for_each_secondary_entry(d, *trailer, [&](std::int32_t keyed, std::int32_t referred) {
      hit = hit || removed_set.contains(keyed) || removed_set.contains(referred) ||
            sources.contains(keyed);
    });
    if (hit) return fail(error("element is also indexed by the secondary table"));
  }

  // 3. Every removed id must be listed exactly once.
  TableChange change{*layout, {}};
  if (!removed.empty())
    for (std::uint64_t e = f.first; e + f.entry <= insert_at; e += f.entry) {
      const std::int64_t a = id_at(d, b32, e + f.id_a);
      if (a > 0 && a == id_at(d, b32, e + f.id_b) && removed_set.contains(a))
        change.dropped.push_back(e);
    }
  if (change.dropped.size() != removed.size() || removed_set.size() != removed.size())
    return fail(error("element table record missing"));
  return change;
}

// Whether the read-back of a rewritten table lists none of the removed ids
// and each appended one. The reader tells the table's layout from its data,
// so a table whose first entries or end mark look like another layout's
// can list, once an entry has gone, ids the rewrite never touched: the first
// element's id, or words past the end mark read as entries.
bool lists_what_was_promised(std::span<const std::int64_t> listed,
                             std::span<const std::int64_t> removed,
                             std::span<const AppendedElement> appended) {
  std::vector<std::int64_t> sorted;
  if (!std::is_sorted(listed.begin(), listed.end())) {
    sorted.assign(listed.begin(), listed.end());
    std::sort(sorted.begin(), sorted.end());
    listed = sorted;
  }
  const auto lists = [&](std::int64_t id) {
    return std::binary_search(listed.begin(), listed.end(), id);
  };
  return std::none_of(removed.begin(), removed.end(), lists) &&
         std::all_of(appended.begin(), appended.end(),
                     [&](const AppendedElement& a) { return lists(a.new_id); });
}

}  // namespace

RvtResult<void> check_element_table_removal(const ElementTable& table,
                                            std::span<const std::int64_t> removed) {
  auto change = plan_table_change(table, removed, {}, {});
  if (!change) return fail(change.error());
  return {};
}

std::map<std::int64_t, std::string> element_table_removal_refusals(
    const ElementTable& table, std::span<const std::int64_t> ids) {
  std::map<std::int64_t, std::string> refused;
  if (ids.empty()) return refused;
  auto layout = table_layout(table);
  if (!layout) {
    for (const std::int64_t id : ids) refused.emplace(id, layout.error().text());
    return refused;
  }
  const std::span<const std::uint8_t> d = table.data;
  const bool b32 = table.ids_32bit;
  const Format f = layout->f;
  // The asked ids, sorted, each with the number of entries that list it.
  std::vector<std::int64_t> asked(ids.begin(), ids.end());
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  std::vector<std::uint32_t> listed(asked.size(), 0);
  const auto slot = [&](std::int64_t id) -> std::uint32_t* {
    const auto it = std::lower_bound(asked.begin(), asked.end(), id);
    return it != asked.end() && *it == id ? &listed[static_cast<std::size_t>(it - asked.begin())]
                                          : nullptr;
  };
  for (std::uint64_t e = f.first; e + f.entry <= layout->insert_at; e += f.entry) {
    const std::int64_t a = id_at(d, b32, e + f.id_a);
    if (a <= 0 || a < asked.front() || a > asked.back() || a != id_at(d, b32, e + f.id_b)) continue;
    if (std::uint32_t* n = slot(a)) ++*n;
  }
  // The secondary table's elements, which a rewrite keeps as they are.
  std::vector<std::int64_t> secondary;
  if (layout->mark != -1) secondary.push_back(layout->mark);
  if (const auto& trailer = layout->trailer) {
    secondary.push_back(i32_at(d, trailer->end_mark));
    for_each_secondary_entry(d, *trailer, [&](std::int32_t keyed, std::int32_t referred) {
      secondary.push_back(keyed);
      secondary.push_back(referred);
    });
  }
  std::sort(secondary.begin(), secondary.end());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (std::binary_search(secondary.begin(), secondary.end(), asked[i]))
      refused.emplace(asked[i], error("element is also indexed by the secondary table").text());
    else if (listed[i] != 1)
      refused.emplace(asked[i], error("element table record missing").text());
  }
  return refused;
}

RvtResult<RewrittenElementTable> rewrite_element_table_read_back(
    const ElementTable& table, std::span<const std::int64_t> removed,
    std::span<const AppendedElement> appended, const DirectoryIds& directory_ids) {
  if (removed.empty() && appended.empty() && directory_ids.empty())
    return RewrittenElementTable{table.stream, table.ids, {}};
  const std::span<const std::uint8_t> d = table.data;
  const std::uint64_t n = d.size();
  const bool b32 = table.ids_32bit;
  auto change = plan_table_change(table, removed, appended, directory_ids);
  if (!change) return fail(change.error());
  const Format f = change->layout.f;
  const auto& trailer = change->layout.trailer;
  const std::uint64_t insert_at = change->layout.insert_at;
  const std::vector<std::uint64_t>& dropped = change->dropped;

  // 4./5. Copy, leaving out dropped entries and appending new ones at P.
  std::vector<std::uint8_t> out;
  out.reserve(n + appended.size() * f.entry);
  std::uint64_t at = 0;
  auto copy_to = [&](std::uint64_t end) {
    std::size_t next = 0;
    while (at < end) {
      while (next < dropped.size() && dropped[next] < at) ++next;
      if (next < dropped.size() && dropped[next] == at) {
        at += f.entry;
        continue;
      }
      const std::uint64_t stop = next < dropped.size() ? std::min(end, dropped[next]) : end;
      out.insert(out.end(), d.begin() + at, d.begin() + stop);
      at = stop;
    }
  };
  if (!appended.empty()) {
    const auto stored_greatest = element_table_greatest_id(table);
    if (!stored_greatest) return fail(error("element table trailer"));
    std::int64_t greatest = *stored_greatest;
    copy_to(insert_at);
    const std::uint64_t p_new = out.size();
    // The first entry of each source id and the new ids the table lists
    // already, found in one pass each: a round of copies appends tens of
    // thousands of entries to a table as large, and a placement appends one
    // to a table of tens of thousands, where sets of every entry cost more
    // than the rest of the rewrite.
    constexpr std::uint64_t kNoEntry = std::numeric_limits<std::uint64_t>::max();
    std::unordered_map<std::int64_t, std::uint64_t> entry_of;
    std::unordered_set<std::int64_t> new_ids;
    entry_of.reserve(appended.size());
    new_ids.reserve(appended.size());
    for (const AppendedElement& a : appended) {
      entry_of.emplace(a.source_id, kNoEntry);
      new_ids.insert(a.new_id);
    }
    for (std::uint64_t e = f.first; e + f.entry <= insert_at; e += f.entry) {
      const std::int64_t id = id_at(d, b32, e + f.id_a);
      if (id <= 0 || id != id_at(d, b32, e + f.id_b)) continue;
      if (const auto it = entry_of.find(id); it != entry_of.end() && it->second == kNoEntry)
        it->second = e;
    }
    std::unordered_set<std::int64_t> listed;  // of the new ids
    for (const std::int64_t id : table.ids)
      if (new_ids.contains(id)) listed.insert(id);
    for (const AppendedElement& a : appended) {
      const auto found = entry_of.find(a.source_id);
      if (found == entry_of.end() || found->second == kNoEntry)
        return fail(error("source element not in the element table"));
      const std::optional<std::uint64_t> source = found->second;
      // Ids only grow; an id at or below the greatest one may already have
      // been handed out and removed again.
      if (a.new_id <= greatest || listed.contains(a.new_id))
        return fail(error("element id is not above the table's greatest id"));
      const std::size_t e = out.size();
      out.insert(out.end(), d.begin() + *source, d.begin() + *source + f.entry);
      if (b32) {
        if (a.new_id > std::numeric_limits<std::int32_t>::max())
          return fail(error("element id exceeds the table's 32-bit range"));
        const auto id32 = static_cast<std::uint32_t>(a.new_id);
        store_u32le(out.data() + e + 4, id32);
        store_u32le(out.data() + e + 8, id32);
        if (const auto it = directory_ids.find(a.new_id); it != directory_ids.end()) {
          store_u32le(out.data() + e, static_cast<std::uint32_t>(it->second.slot));
          if (it->second.clear_third_word) store_u32le(out.data() + e + 20, 0xffffffffu);
        }
      } else {
        store_u64le(out.data() + e + 12, static_cast<std::uint64_t>(a.new_id));
        store_u64le(out.data() + e + 32, static_cast<std::uint64_t>(a.new_id));
      }
      greatest = std::max(greatest, a.new_id);
    }
    copy_to(n);
    if (b32) {
      const std::uint64_t tail_at =
          trailer ? p_new + appended.size() * f.entry + (trailer->tail - trailer->end_mark) + 7
                  : p_new + appended.size() * f.entry + 15;
      if (tail_at + 4 > out.size()) return fail(error("element table trailer"));
      store_u32le(out.data() + tail_at, static_cast<std::uint32_t>(greatest));
    } else {
      store_u64le(out.data() + out.size() - 12, static_cast<std::uint64_t>(greatest));
    }
  } else {
    copy_to(n);
  }

  // 6. The element count moves by what was appended and removed.
  const std::uint32_t count = load_u32le(out.data() + 2) +
                              static_cast<std::uint32_t>(appended.size()) -
                              static_cast<std::uint32_t>(removed.size());
  store_u32le(out.data() + 2, count);

  auto encoded = encode_element_table(table, out);
  if (!encoded) return fail(encoded.error());
  if (!lists_what_was_promised(encoded->ids, removed, appended))
    return fail(error("rewritten element table does not read back"));
  return encoded;
}

RvtResult<std::vector<std::uint8_t>> rewrite_element_table(
    const ElementTable& table, std::span<const std::int64_t> removed,
    std::span<const AppendedElement> appended, const DirectoryIds& directory_ids) {
  auto rewritten = rewrite_element_table_read_back(table, removed, appended, directory_ids);
  if (!rewritten) return fail(rewritten.error());
  return std::move(rewritten->stream);
}

}  // namespace quelmar
