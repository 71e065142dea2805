#pragma once

// The formats the editor exports to, in the order the export menus list
// them, the one-line description each menu shows and which of them this
// build can write. File extensions and the writers themselves belong to the
// exporters.

#include <cstdint>
#include <string_view>

namespace dorvek {

enum class ExportFormat : std::uint8_t { Glb, Gltf, Ifc, Obj, Stl, Dxf, Svg, Pdf, Csv, Json };

inline constexpr ExportFormat kExportFormats[] = {
    ExportFormat::Glb, ExportFormat::Gltf, ExportFormat::Ifc, ExportFormat::Obj,
    ExportFormat::Stl, ExportFormat::Dxf,  ExportFormat::Svg, ExportFormat::Pdf,
    ExportFormat::Csv, ExportFormat::Json};

// The description in the current interface language.
std::string_view export_format_description(ExportFormat format);

// Whether a writer of the format has landed in this build; the menus grey
// the other formats out and say why.
bool export_format_has_writer(ExportFormat format);

}  // namespace dorvek
