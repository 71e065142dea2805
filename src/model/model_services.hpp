#pragma once

// Small services of the model that other parts call one by one: record class
// tests, the template-level match of walls carried into another project,
// parameter collection with the editor's overrides, and writing a buffer
// into a stream so that a failed flush is reported, never taken for success.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

bool is_wall_class(std::string_view record_class);           // "SWall", "VWall"
bool is_roof_or_floor_class(std::string_view record_class);  // "Roof", "Floor"
// A wall class with a stored straight axis.
bool is_axis_editable_wall(const quelmar::ModelGeometry& catalog, ElementId id,
                           std::string_view record_class);

// The template level that stands for a wall's source level: the nearest
// within 0.001 ft, the one of the source's name among equally near ones, or
// the refusal text naming the wall, the role and the level.
[[nodiscard]] std::expected<Level, std::string> match_template_level(
    std::span<const Level> template_levels, ElementId wall, std::string_view role,
    const Level& source_level);

// Collects one element's parameter values: the first occurrence of a
// parameter wins, and a value the editor overrode replaces the default.
struct ParamCollector {
  std::set<std::int64_t> taken;
  const Model& model;
  ElementId element = 0;
  std::vector<std::pair<std::int64_t, ParamValue>> values;

  void collect(std::int64_t param, ParamValue default_value);
};

// "#rrggbb" in lower-case hexadecimal.
std::string colour_hex_text(const std::array<std::uint8_t, 3>& rgb);

// A stream being written: writing the whole buffer, then closing, which
// flushes what is still buffered. Either may fail with a text.
struct WritableStream {
  std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)> write_all;
  std::function<std::expected<void, std::string>()> close;
};

// Writes the whole buffer and closes the stream whatever the write gave.
// The write's failure comes first; a failure of the flush at closing is a
// failure too: a stream whose last bytes never reached the file was not
// written.
[[nodiscard]] std::expected<void, std::string> write_stream_and_close(
    std::span<const std::uint8_t> bytes, WritableStream stream);

}  // namespace dorvek
