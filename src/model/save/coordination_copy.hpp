#pragma once

// A coordination copy: a new Revit file of a chosen release that shows the
// open model's geometry to other disciplines. Every element with triangles
// becomes one mesh DirectShape in an empty project of that release (the
// built-in 2026 one, or a template the user picked), with its name,
// category, level (the template's level at the same height) and its Mark
// and Comments. The written bytes are read again: every partition the copy
// rewrote record by record, as a save's read-back does, and every
// DirectShape must show the triangles, box and properties it was written
// with before the copy is handed back; the open model and its file are
// never changed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// Boxes of the copy read back agree with those written within this (feet).
inline constexpr double kCoordinationBoxToleranceFeet = 0.002;

// The copy's bytes, or the reason as a text for the user. Without a
// template only 2026 has a base (the built-in one); a template must be a
// project of `year` that holds nothing but sample walls, which the copy
// deletes.
std::expected<std::vector<std::uint8_t>, std::string> write_coordination_copy(
    const Model& model, std::optional<std::vector<std::uint8_t>> template_bytes,
    std::uint32_t year);

// Why the copy may not be written to `target`: the open project's own file
// (compared component by component), a link, or a read-only file. None
// when it may.
// The record-level read-back of the copy `written` made of `base`: in every
// partition stream the two files store differently, each record is the
// base's byte for byte, or one of the new DirectShapes' records decoding
// whole, or gone with a deleted sample wall (a record that referred to one
// differing only there); every frame inflates strictly and keeps the
// base's framing. The first fault as a text for the user.
std::expected<void, std::string> check_coordination_copy_records(
    const quelmar::RvtFile& written, const quelmar::RvtFile& base,
    std::span<const std::int64_t> sample_walls);

std::optional<std::string> coordination_copy_target_refusal(const Model& model,
                                                            const std::filesystem::path& target);

}  // namespace dorvek
