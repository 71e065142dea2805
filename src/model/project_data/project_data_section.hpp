#pragma once

// The project data section "/DORVEK.ProjectData": the editor's project
// settings that Revit has no place for, kept inside the Revit file itself so
// that every save keeps them (the snapshot cache holds only large files and
// only what was there when the model was first built). Document, compact
// JSON:
//
//   {"version":1,"pro_data":{...},"gost":{...},"project_params":{...},
//    "length_unit":"Mm","materials":{...}}
//
// `version` is required and must be 1; a missing member takes its default
// (the default project data, no GOST annotations, an empty parameter store,
// millimetres, no material edits). `length_unit` is the model's display
// length unit, which the units dialog sets on the model itself;
// `materials` the recoloured and created materials (material_edits.hpp),
// which opening lays over the document's. Members kept later are written
// after the older ones, and every one may be missing, so that the sections
// written before them still read.
// The section is at most 16 MiB, checked before it is read.
//
// Opening never fails on it: a section that cannot be taken (damaged, too
// large, another version) leaves the model with the defaults and
// `read_error` set, and stays in the file as it is. Saving writes the
// section only when the data differ from what the file gave at opening (the
// defaults when it had no section or an unreadable one), so an untouched
// project gains no section and an unreadable one is never replaced by
// defaults; when the user did change the data of such a file, the old bytes
// are kept aside under "DORVEK.ProjectData.kept" before the new section is
// written (section_stream.hpp).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/json/error.hpp"
#include "src/model/project_data/editor_state_fingerprint.hpp"
#include "src/model/project_data/pro_model_data.hpp"
#include "src/model/project_data/project_data_codecs.hpp"
#include "src/model/project_data/project_param_store.hpp"
#include "src/model/records/gost_annotations.hpp"
#include "src/model/records/record_codecs.hpp"
#include "src/model/sections/section_stream.hpp"

namespace dorvek {

inline constexpr std::string_view kProjectDataStream = "DORVEK.ProjectData";
inline constexpr std::uint64_t kMaxProjectDataSectionBytes = 16'777'216;
inline constexpr std::uint32_t kProjectDataSectionVersion = 1;

struct ProjectDataSection {
  ProModelData pro_data;
  GostAnnotations gost;
  ProjectParamStore project_params;
  LengthUnit length_unit = LengthUnit::Mm;
  MaterialEdits materials;
  friend bool operator==(const ProjectDataSection&, const ProjectDataSection&) = default;

  // What a project without the section starts with.
  static ProjectDataSection defaults();
};

struct ProjectDataDocument {
  std::uint32_t version = kProjectDataSectionVersion;
  ProModelData pro_data;
  GostAnnotations gost;
  ProjectParamStore project_params;
  LengthUnit length_unit = LengthUnit::Mm;
  MaterialEdits materials;
};

namespace project_data_detail {
inline ProModelData default_pro_data() { return ProModelData::defaults(); }
}  // namespace project_data_detail

constexpr auto json_record(json::Tag<ProjectDataDocument>) {
  using json::field;
  using D = ProjectDataDocument;
  return json::record(
      "ProjectDataDocument", field("version", &D::version),
      field("pro_data", &D::pro_data).or_else(&project_data_detail::default_pro_data),
      field("gost", &D::gost).or_default(),
      field("project_params", &D::project_params).or_default(),
      field("length_unit", &D::length_unit).or_value(LengthUnit::Mm),
      field("materials", &D::materials).or_default());
}

[[nodiscard]] json::JsonResult<ProjectDataDocument> parse_project_data_section(
    std::span<const std::uint8_t> bytes);

// The data the section's bytes give, or the text for `read_error`: the
// reader's message after "Данные проекта DORVEK: " (the report lists it among
// other parts of the document), "Неподдерживаемые данные проекта DORVEK." for
// another version.
[[nodiscard]] std::expected<ProjectDataSection, std::string> accept_project_data_section(
    std::span<const std::uint8_t> bytes);

struct ProjectDataRead {
  ProjectDataSection data;    // the model's data
  ProjectDataSection source;  // what a save compares with (equal to `data` on opening)
  bool present = false;       // the file has the stream
  std::optional<std::string> read_error;
};

ProjectDataRead read_project_data(const quelmar::RvtFile& file);

// The change a save makes: nothing when `data` equals `source`. Error:
// "Слишком много данных проекта DORVEK." beyond the size bound.
[[nodiscard]] std::expected<std::optional<SectionChange>, std::string> plan_project_data(
    const ProjectDataSection& data, const ProjectDataSection& source);

[[nodiscard]] std::expected<SectionWrite, std::string> write_project_data(
    const quelmar::SharedBytes& bytes, const ProjectDataSection& data,
    const ProjectDataSection& source);

}  // namespace dorvek
