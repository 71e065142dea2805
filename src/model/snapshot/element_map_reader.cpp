#include "src/model/snapshot/element_map_reader.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "quelmar/access/alike_param_lists.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/ifc/msgpack_tree.hpp"
#include "src/model/snapshot/msgpack_skip.hpp"
#include "src/model/snapshot/snapshot_record_decoders.hpp"

namespace dorvek::snapshot {

namespace {

constexpr std::size_t kMaxEntryNesting = quelmar::kMaxIfcModelNesting;
// Entries a run decodes on one thread: enough that a run's own map and tree
// are worth their set-up, few enough that the pool shares the map out.
constexpr std::size_t kEntriesPerRun = 2'048;

using ElementMap = std::map<ElementId, Element>;

// The entry count of the map header at `at`, moved past; none for any
// other value, whose error the whole parse gives.
std::optional<std::uint32_t> element_map_header(std::span<const std::uint8_t> bytes,
                                                std::size_t& at) {
  if (at >= bytes.size()) return std::nullopt;
  const std::uint8_t marker = bytes[at];
  if ((marker & 0xF0) == 0x80) {
    ++at;
    return marker & 0x0F;
  }
  const std::size_t width = marker == 0xDE ? 2 : marker == 0xDF ? 4 : 0;
  if (width == 0 || bytes.size() - at - 1 < width) return std::nullopt;
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < width; ++i) count = count << 8 | bytes[at + 1 + i];
  at += 1 + width;
  return count;
}

// The map parsed whole and read as any map is: for the values the entry
// walk cannot pass, so that they fail with the parser's or decoder's words.
ReadResult read_element_map_whole(std::span<const std::uint8_t> bytes, std::size_t& offset,
                                  std::size_t levels_used, ElementMap& out) {
  quelmar::MsgpackTree tree;
  if (auto r = quelmar::parse_msgpack_value(bytes, offset, kMaxEntryNesting, levels_used, tree); !r)
    return r;
  return read_value(SnapshotDecoder(tree), 0, out);
}

// What one run read: its elements, and its first failure of either kind.
struct ElementRun {
  ElementMap elements;
  std::optional<std::string> parse_error;
  std::optional<std::string> decode_error;
};

// Parses the one value at `at` (ending by `end`) into `tree`.
ReadResult parse_entry_value(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t end,
                             std::size_t levels_used, quelmar::MsgpackTree& tree) {
  return quelmar::parse_msgpack_value(bytes.first(end), at, kMaxEntryNesting, levels_used, tree);
}

void read_element_run(std::span<const std::uint8_t> bytes, std::span<const std::size_t> keys,
                      std::span<const std::size_t> values, std::span<const std::size_t> ends,
                      std::size_t levels_used, quelmar::AlikeParamLists& alike, ElementRun& run) {
  quelmar::MsgpackTree tree;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // After a bad element the run still parses the rest: a value there
    // that does not parse is the error a whole parse would have given.
    const bool decode = !run.decode_error;
    ElementId id = 0;
    if (auto r = parse_entry_value(bytes, keys[k], values[k], levels_used, tree); !r) {
      run.parse_error = std::move(r.error());
      return;
    }
    if (decode)
      if (auto r = read_value(SnapshotDecoder(tree), 0, id); !r)
        run.decode_error = std::move(r.error());
    if (auto r = parse_entry_value(bytes, values[k], ends[k], levels_used, tree); !r) {
      run.parse_error = std::move(r.error());
      return;
    }
    if (!decode || run.decode_error) continue;
    Element element = detail::fresh<Element>();
    if (auto r = read_value(SnapshotDecoder(tree), 0, element); !r) {
      run.decode_error = std::move(r.error());
      continue;
    }
    element.params = alike.shared(std::move(element.params));
    run.elements.insert_or_assign(run.elements.end(), id, std::move(element));
  }
}

}  // namespace

ReadResult read_element_map(std::span<const std::uint8_t> bytes, std::size_t& offset,
                            std::size_t levels_used, ElementMap& out) {
  std::size_t at = offset;
  const std::optional<std::uint32_t> count = element_map_header(bytes, at);
  if (!count) return read_element_map_whole(bytes, offset, levels_used, out);
  // Where each key and value begins, found by a walk that builds nothing;
  // the lists grow with the entries the bytes hold, not with the count
  // the header announces. Entries the walk cannot pass (bytes cut short, a
  // marker no value has) end the list at the first such one, whose own
  // parse then fails with its reason.
  std::vector<std::size_t> keys, values, ends;
  bool passed = true;
  for (std::uint32_t e = 0; e < *count && passed; ++e) {
    keys.push_back(at);
    passed = skip_msgpack_value(bytes, at);
    values.push_back(passed ? at : bytes.size());
    passed = passed && skip_msgpack_value(bytes, at);
    ends.push_back(passed ? at : bytes.size());
  }
  const std::size_t entries = keys.size();
  const std::size_t runs = (entries + kEntriesPerRun - 1) / kEntriesPerRun;
  std::vector<ElementRun> read(runs);
  // Entries stand one level below the map.
  const std::size_t entry_levels = levels_used + 1;
  tbb::enumerable_thread_specific<quelmar::AlikeParamLists> alike;
  tbb::parallel_for(std::size_t{0}, runs, [&](std::size_t r) {
    const std::size_t first = r * kEntriesPerRun;
    const std::size_t n = std::min(entries, first + kEntriesPerRun) - first;
    read_element_run(bytes, std::span(keys).subspan(first, n), std::span(values).subspan(first, n),
                     std::span(ends).subspan(first, n), entry_levels, alike.local(), read[r]);
  });
  for (const ElementRun& run : read)
    if (run.parse_error) return std::unexpected(*run.parse_error);
  // A walk that stopped short with every entry parsing cannot be: it is
  // the walk's own limit (a count past what the bytes hold), which the
  // whole parse words.
  if (!passed) return read_element_map_whole(bytes, offset, levels_used, out);
  for (const ElementRun& run : read)
    if (run.decode_error) return std::unexpected(*run.decode_error);
  out.clear();
  for (ElementRun& run : read) {
    while (!run.elements.empty()) {
      auto node = run.elements.extract(run.elements.begin());
      if (out.empty() || std::prev(out.end())->first < node.key()) {
        out.insert(out.end(), std::move(node));
        continue;
      }
      // A later run's element of an id read already replaces it.
      auto placed = out.insert(std::move(node));
      if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
    }
  }
  offset = at;
  return {};
}

}  // namespace dorvek::snapshot
