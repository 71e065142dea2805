#include "src/model/snapshot/model_state_reader.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_group.h>

#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/ifc/msgpack_tree.hpp"
#include "src/model/snapshot/element_map_reader.hpp"
#include "src/model/snapshot/msgpack_skip.hpp"
#include "src/model/snapshot/snapshot_record_decoders.hpp"

namespace dorvek::snapshot {

namespace {

// As deep as the building model may nest, counting what encloses it.
constexpr std::size_t kMaxNesting = quelmar::kMaxIfcModelNesting;
// The pair and the model record enclose every model field.
constexpr std::size_t kModelFieldLevels = 2;
constexpr std::size_t kIfcField = 8;
constexpr std::size_t kBaseField = 10;
// Fields a reader gives a default when the record leaves them out.
constexpr std::size_t kDraftWallTemplatesField = 25;
constexpr std::size_t kDimensionPlansField = 42;
constexpr std::size_t kNativeRoomSeparatorsField = 43;
// Fields added last, which a snapshot written before them lacks: such a
// record reads with them empty (a reload from the file fills them again).
constexpr std::size_t kFirstTrailingDefaultedField = kDimensionPlansField;

struct Header {
  bool map = false;
  std::uint32_t count = 0;
};

// The header of the array or map at `offset`, moved past.
std::expected<Header, std::string> read_header(std::span<const std::uint8_t> bytes,
                                               std::size_t& offset, std::string_view what) {
  if (offset >= bytes.size()) return std::unexpected(std::string("unexpected end of input"));
  const std::uint8_t marker = bytes[offset];
  const auto wide = [&](std::size_t width, bool map) -> std::expected<Header, std::string> {
    if (bytes.size() - offset - 1 < width)
      return std::unexpected(std::string("unexpected end of input"));
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < width; ++i) count = count << 8 | bytes[offset + 1 + i];
    offset += 1 + width;
    return Header{map, count};
  };
  if ((marker & 0xF0) == 0x90 || (marker & 0xF0) == 0x80) {
    ++offset;
    return Header{(marker & 0xF0) == 0x80, static_cast<std::uint32_t>(marker & 0x0F)};
  }
  switch (marker) {
    case 0xDC: return wide(2, false);
    case 0xDD: return wide(4, false);
    case 0xDE: return wide(2, true);
    case 0xDF: return wide(4, true);
    default: return std::unexpected("invalid type: expected " + std::string(what));
  }
}

class ModelReader {
 public:
  ModelReader(std::span<const std::uint8_t> bytes, std::size_t& offset, ModelState& state,
              std::function<void()> after_building_model)
      : bytes_(bytes),
        offset_(offset),
        m_(state.model),
        state_(state),
        after_building_model_(std::move(after_building_model)) {}

  ~ModelReader() { tasks_.wait(); }

  ReadResult field(std::size_t index) {
    // The building model decodes here, before anything else large is
    // made: its parse (on the pool) makes the largest tree of any field.
    // The element map then decodes on the pool while this thread goes on
    // past it (found by a skip, which builds nothing); what it gives is
    // taken in `finish`. Bytes the skip cannot pass are decoded here, for
    // the decoder's own error.
    if (index == kBaseField) {
      const std::size_t start = offset_;
      if (skip_msgpack_value(bytes_, offset_)) {
        const auto value = bytes_.first(offset_);
        tasks_.run([this, value, start] { base_ = whole(value, start, read_base_ahead); });
        return {};
      }
    }
    if (index == kIfcField) {
      auto ifc = read_ifc(bytes_, offset_);
      if (!ifc) return std::unexpected(std::move(ifc.error()));
      m_.ifc = std::move(*ifc);
      if (after_building_model_) std::exchange(after_building_model_, {})();
      return {};
    }
    if (index == kBaseField) {
      auto base = read_base(bytes_, offset_);
      if (!base) return std::unexpected(std::move(base.error()));
      m_.base = std::move(base->base);
      return {};
    }
    if (auto parsed = parse(); !parsed) return parsed;
    const SnapshotDecoder d(tree_);
    switch (index) {
      case 0: return read_value(d, 0, m_.name);
      case 1: return read_value(d, 0, m_.original_name);
      case 2: return read_value(d, 0, m_.project_info);
      case 3: return read_value(d, 0, m_.path);
      case 4: return read_value(d, 0, m_.base_meshes);
      case 5: return read_value(d, 0, m_.historical_meshes);
      case 6: return read_value(d, 0, m_.blank_prototype);
      case 7: return read_value(d, 0, m_.saved_file);
      case 9: {
        std::vector<std::array<std::array<float, 3>, 2>> corners;
        if (auto r = read_value(d, 0, corners); !r) return r;
        auto boxes = std::make_shared<std::vector<MeshBox>>();
        boxes->reserve(corners.size());
        for (const auto& c : corners)
          boxes->push_back({c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2]});
        m_.mesh_boxes = std::move(boxes);
        return {};
      }
      case 11: return read_value(d, 0, m_.historical_elements);
      case 12: return read_value(d, 0, m_.levels);
      case 13: return read_value(d, 0, m_.views_3d);
      case 14: return read_value(d, 0, m_.native_sheets);
      case 15: return read_value(d, 0, m_.rvt_version);
      case 16: return read_value(d, 0, m_.journal);
      case 17: return read_value(d, 0, m_.undone);
      case 18: return read_value(d, 0, m_.next_temp);
      case 19: return read_value(d, 0, m_.next_custom);
      case 20: return read_value(d, 0, m_.suppressed);
      case 21: return read_value(d, 0, m_.saved_revision);
      case 22: return read_value(d, 0, m_.revision);
      case 23: return read_value(d, 0, m_.document_identity);
      case 24: return read_value(d, 0, m_.wall_template);
      case 25: return read_value(d, 0, m_.draft_wall_templates);
      case 26: return read_value(d, 0, m_.renamed);
      case 27: return read_value(d, 0, m_.pinned);
      case 28: return read_value(d, 0, m_.unit);
      case 29: return read_value(d, 0, m_.dims);
      case 30: return read_value(d, 0, m_.measured_dims);
      case 31: return read_value(d, 0, m_.native_dims);
      case 32: return read_value(d, 0, m_.detail_lines);
      case 33: return read_value(d, 0, m_.native_detail_line_count);
      case 34: return read_value(d, 0, m_.session_detail_line_indices);
      case 35: return read_value(d, 0, m_.text_notes);
      case 36: return read_value(d, 0, m_.native_note_count);
      case 37: return read_value(d, 0, m_.grids);
      case 38: return read_value(d, 0, m_.native_grid_count);
      case 39: return read_value(d, 0, m_.show_workplane);
      case 40: return read_value(d, 0, m_.groups);
      case 41: return read_value(d, 0, m_.ungrouped_ids);
      case 42: return read_value(d, 0, m_.dimension_plans);
      case 43: return read_value(d, 0, m_.native_room_separators);
      default: return {};
    }
  }

  // A key of the named form, or a value nobody reads.
  std::expected<FieldKey, std::string> key() {
    if (auto parsed = parse(); !parsed) return std::unexpected(std::move(parsed.error()));
    auto key = read_field_key(SnapshotDecoder(tree_), 0);
    // The key's text lives in the input, not in the tree.
    return key;
  }
  ReadResult skip() { return parse(); }

  // A field the record did not give.
  ReadResult missing(std::size_t index) {
    switch (index) {
      case 2: m_.project_info.reset(); return {};
      case 3: m_.path.reset(); return {};
      case 6: m_.blank_prototype.reset(); return {};
      case 7: m_.saved_file.reset(); return {};
      case 15: m_.rvt_version.reset(); return {};
      case 24: m_.wall_template.reset(); return {};
      case kDraftWallTemplatesField: m_.draft_wall_templates.clear(); return {};
      case kDimensionPlansField: m_.dimension_plans.clear(); return {};
      case kNativeRoomSeparatorsField: m_.native_room_separators.clear(); return {};
      default:
        return std::unexpected("missing field `" + std::string(kModelFieldNames[index]) + "`");
    }
  }

  // The fields decoded on the pool, once they are done. A field of theirs
  // that failed comes before any later failure of `read`, as it stands
  // before it in the bytes.
  ReadResult finish(ReadResult read) {
    tasks_.wait();
    if (base_) {
      if (!*base_) return std::unexpected(std::move(base_->error()));
      BaseRead& read = **base_;
      m_.base = std::move(read.base);
      state_.base_copy = std::move(read.copy);
      m_.catalog.element_types = std::move(read.types);
    }
    return read;
  }

 private:
  using Ifc = std::expected<std::shared_ptr<const quelmar::IfcModel>, std::string>;
  struct BaseRead {
    std::shared_ptr<const std::map<ElementId, Element>> base;
    // Made on the pool while this thread reads the fields after the map:
    // the regeneration's starting copy and the element types.
    std::map<ElementId, Element> copy;
    ElementTypeTable types;
  };
  using Base = std::expected<BaseRead, std::string>;

  // `value` ends where the field does: a decode that stops short of its
  // end read another value than the skip passed.
  template <class Read>
  static auto whole(std::span<const std::uint8_t> value, std::size_t start, Read read)
      -> decltype(read(value, start)) {
    auto out = read(value, start);
    if (out && start != value.size())
      return std::unexpected(std::string("a field ends before the value it was given"));
    return out;
  }

  static Ifc read_ifc(std::span<const std::uint8_t> value, std::size_t& at) {
    auto ifc = quelmar::read_ifc_model(value, at, kModelFieldLevels);
    if (!ifc) return std::unexpected(ifc.error().display());
    return std::make_shared<const quelmar::IfcModel>(std::move(*ifc));
  }
  static Base read_base(std::span<const std::uint8_t> value, std::size_t& at) {
    auto base = std::make_shared<std::map<ElementId, Element>>();
    if (auto r = read_element_map(value, at, kModelFieldLevels, *base); !r)
      return std::unexpected(std::move(r.error()));
    return BaseRead{std::move(base), {}, {}};
  }

  // The element map read on the pool, with what is made from it there.
  static Base read_base_ahead(std::span<const std::uint8_t> value, std::size_t& at) {
    auto read = read_base(value, at);
    if (!read) return read;
    const std::map<ElementId, Element>& base = *read->base;
    tbb::parallel_invoke([&] { read->copy = base; },
                         [&] {
                           read->types.reserve(base.size());
                           for (const auto& [id, element] : base)
                             if (element.type_id) read->types.emplace(id, *element.type_id);
                         });
    return read;
  }

  // The parse is given the field's own bytes where a skip finds their end:
  // it makes room for nodes by the bytes it is given, and given the rest of
  // the section for each small field, its tree held a node per sixteen
  // bytes of the whole section (a sixth of a gigabyte on a large model)
  // through the whole read.
  ReadResult parse() {
    std::size_t end = offset_;
    const auto input = skip_msgpack_value(bytes_, end) ? bytes_.first(end) : bytes_;
    return quelmar::parse_msgpack_value(input, offset_, kMaxNesting, kModelFieldLevels, tree_);
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t& offset_;
  Model& m_;
  ModelState& state_;
  quelmar::MsgpackTree tree_;
  tbb::task_group tasks_;
  std::function<void()> after_building_model_;
  std::optional<Base> base_;
};

ReadResult read_fields(ModelReader& reader, const Header& header);

ReadResult read_model(std::span<const std::uint8_t> bytes, std::size_t& offset, ModelState& state,
                      std::function<void()> after_building_model) {
  auto header = read_header(bytes, offset, "struct Model");
  if (!header) return std::unexpected(std::move(header.error()));
  ModelReader reader(bytes, offset, state, std::move(after_building_model));
  return reader.finish(read_fields(reader, *header));
}

ReadResult read_fields(ModelReader& reader, const Header& header) {
  constexpr std::size_t N = kModelFieldNames.size();
  if (!header.map) {
    if (header.count > N)
      return std::unexpected("invalid length " + std::to_string(header.count) +
                             ", expected struct Model with 44 elements");
    for (std::size_t i = 0; i < header.count; ++i)
      if (auto r = reader.field(i); !r) return r;
    // Only trailing defaulted fields may be left out of the array.
    for (std::size_t i = header.count; i < N; ++i) {
      if (i < kFirstTrailingDefaultedField)
        return std::unexpected("invalid length " + std::to_string(header.count) +
                               ", expected struct Model with 44 elements");
      if (auto r = reader.missing(i); !r) return r;
    }
    return {};
  }
  std::array<bool, N> seen{};
  for (std::uint32_t e = 0; e < header.count; ++e) {
    auto key = reader.key();
    if (!key) return std::unexpected(std::move(key.error()));
    std::size_t index = N;
    if (key->position) {
      if (*key->position < N) index = static_cast<std::size_t>(*key->position);
    } else {
      index = static_cast<std::size_t>(
          std::find(kModelFieldNames.begin(), kModelFieldNames.end(), key->name) -
          kModelFieldNames.begin());
    }
    if (index == N) {
      if (auto r = reader.skip(); !r) return r;
      continue;
    }
    if (seen[index])
      return std::unexpected("duplicate field `" + std::string(kModelFieldNames[index]) + "`");
    seen[index] = true;
    if (auto r = reader.field(index); !r) return r;
  }
  for (std::size_t i = 0; i < N; ++i)
    if (!seen[i])
      if (auto r = reader.missing(i); !r) return r;
  return {};
}

}  // namespace

std::expected<ModelState, std::string> read_model_state_value(
    std::span<const std::uint8_t> bytes, std::size_t& offset,
    std::function<void()> after_building_model) {
  auto pair = read_header(bytes, offset, "the model-state pair");
  if (!pair) return std::unexpected(std::move(pair.error()));
  if (pair->map || pair->count != 2)
    return std::unexpected(std::string("invalid type: expected the model-state pair"));
  ModelState state;
  if (auto r = read_model(bytes, offset, state, std::move(after_building_model)); !r)
    return std::unexpected(std::move(r.error()));
  quelmar::MsgpackTree tree;
  if (auto r = quelmar::parse_msgpack_value(bytes, offset, kMaxNesting, 1, tree); !r)
    return std::unexpected(std::move(r.error()));
  if (auto r = read_value(SnapshotDecoder(tree), 0, state.stats); !r)
    return std::unexpected(std::move(r.error()));
  return state;
}

}  // namespace dorvek::snapshot
