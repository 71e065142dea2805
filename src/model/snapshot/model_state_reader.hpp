#pragma once

// Reading the model-state value back: the MessagePack pair [Model,
// ReadStats] that model_state.hpp writes, in either record form. Only the
// 44 stored fields are set; everything the model derives or holds at run
// time keeps its default, for the snapshot reader to restore.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "src/model/model.hpp"

namespace dorvek::snapshot {

// The stored fields in stored order; a named key is one of these, an
// integer key a position in this list.
inline constexpr std::array<std::string_view, 44> kModelFieldNames = {"name",
                                                                      "original_name",
                                                                      "project_info",
                                                                      "path",
                                                                      "base_meshes",
                                                                      "historical_meshes",
                                                                      "blank_prototype",
                                                                      "saved_file",
                                                                      "ifc",
                                                                      "mesh_boxes",
                                                                      "base",
                                                                      "historical_elements",
                                                                      "levels",
                                                                      "views_3d",
                                                                      "native_sheets",
                                                                      "rvt_version",
                                                                      "journal",
                                                                      "undone",
                                                                      "next_temp",
                                                                      "next_custom",
                                                                      "suppressed",
                                                                      "saved_revision",
                                                                      "revision",
                                                                      "document_identity",
                                                                      "wall_template",
                                                                      "draft_wall_templates",
                                                                      "renamed",
                                                                      "pinned",
                                                                      "unit",
                                                                      "dims",
                                                                      "measured_dims",
                                                                      "native_dims",
                                                                      "detail_lines",
                                                                      "native_detail_line_count",
                                                                      "session_detail_line_indices",
                                                                      "text_notes",
                                                                      "native_note_count",
                                                                      "grids",
                                                                      "native_grid_count",
                                                                      "show_workplane",
                                                                      "groups",
                                                                      "ungrouped_ids",
                                                                      "dimension_plans",
                                                                      "native_room_separators"};

struct ModelState {
  Model model;
  ReadStats stats;
  // A copy of the element map for the restore's regeneration to start
  // from, made on the pool once the map is read; none when the map was
  // read on this thread. The model's `catalog.element_types`
  // are filled from the element map then too.
  std::optional<std::map<ElementId, Element>> base_copy;
};

// Reads the pair starting at `offset` and moves `offset` past it. The
// pair stands at the top of its section. `after_building_model`, when
// given, runs on this thread once the building model is read and before
// the element map is (not at all when the record fails before it or lacks
// it): the caller's own large work, whose memory then meets neither the
// building model's decode nor the element map's.
[[nodiscard]] std::expected<ModelState, std::string> read_model_state_value(
    std::span<const std::uint8_t> bytes, std::size_t& offset,
    std::function<void()> after_building_model = {});

}  // namespace dorvek::snapshot
