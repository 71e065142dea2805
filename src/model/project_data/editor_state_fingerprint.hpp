#pragma once

// The editor-state fingerprint: SHA-256 over one compact JSON text of the
// state that an MCP preflight must not see change behind its back (settings,
// project records, annotations, the save state). The bridge takes it when a
// preflight starts and again when it takes up the result, and compares the
// 32 bytes.
//
// The text is a JSON array of twelve values:
//   [[path|null, name, unit, show_workplane, [length, crc32]|null, unsaved],
//    [views_3d, project_info|null], pro_data, project_params, gost, levels,
//    grids, dims, measured_dims, face_dims, detail_lines, text_notes]
// every record written by its own codec exactly as it is stored (so the same
// member order), NaN and infinities as null. It is never assembled: the
// writer feeds the digest as it goes. Only whether `revision` equals
// `saved_revision` enters, not the counter, so edits to elements alone do not
// change the fingerprint once the model has unsaved changes.
//
// The model type is a template parameter: any type with the members named
// below, each with a JSON codec (the model's own records' codecs are in
// src/model/model_record_codecs.hpp, which the unit that asks includes).

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "src/json/document.hpp"
#include "src/json/sink.hpp"
#include "src/model/project_data/editor_state.hpp"
#include "src/model/project_data/project_data_codecs.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {

using EditorFingerprint = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kFingerprintErrorPrefix =
    "Cannot track editor state during preflight: ";

// Writes the fingerprint text of `m` into `w` (compact, non-finite as null).
template <class Model>
void write_editor_state(json::JsonWriter& w, const Model& m) {
  using json::write_json;
  w.begin_array();
  w.begin_array();
  write_json(w, std::optional<std::filesystem::path>(m.path));  // null when the model has none
  w.string(m.name);
  write_json(w, m.unit);
  w.boolean(m.show_workplane);
  if (m.saved_file) {
    w.begin_array();
    w.integer(m.saved_file->length);
    w.integer(m.saved_file->crc32);
    w.end_array();
  } else {
    w.null();
  }
  w.boolean(m.revision != m.saved_revision);
  w.end_array();
  w.begin_array();
  write_json(w, m.views_3d);
  write_json(w, m.project_info);
  w.end_array();
  write_json(w, m.pro_data);
  write_json(w, m.project_params);
  write_json(w, m.gost);
  write_json(w, m.levels);
  write_json(w, m.grids);
  write_json(w, m.dims);
  write_json(w, m.measured_dims);
  write_json(w, m.face_dims);
  write_json(w, m.detail_lines);
  write_json(w, m.text_notes);
  w.end_array();
}

// The fingerprint, or "Cannot track editor state during preflight: " and the
// writer's message (a path that is not valid Unicode is the one such case).
template <class Model>
[[nodiscard]] std::expected<EditorFingerprint, std::string> fingerprint_editor_state(
    const Model& m) {
  json::Sha256Sink sink;
  json::JsonWriter w(sink, json::JsonLayout::Compact, json::NonFinite::WriteNull);
  write_editor_state(w, m);
  if (auto done = w.finish(); !done) {
    return std::unexpected(std::string(kFingerprintErrorPrefix) + done.error().message);
  }
  return sink.finish();
}

// The text itself, for tests and diagnostics.
template <class Model>
[[nodiscard]] std::expected<std::string, std::string> editor_state_text(const Model& m) {
  std::string text;
  json::JsonWriter w(text, json::JsonLayout::Compact, json::NonFinite::WriteNull);
  write_editor_state(w, m);
  if (auto done = w.finish(); !done) {
    return std::unexpected(std::string(kFingerprintErrorPrefix) + done.error().message);
  }
  return text;
}

}  // namespace dorvek
