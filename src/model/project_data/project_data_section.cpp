/*
 * Turns the section's JSON bytes into project data and back, and decides whether a save has
 * anything to write. Opening runs from the stream through parsing and the version check, falling
 * back to defaults on failure. Saving compares the data with the source kept from opening, and
 * only a difference is serialised, measured against the size bound and handed to the section
 * writer.
 */
#include "src/model/project_data/project_data_section.hpp"

#include <utility>

#include "src/json/document.hpp"

namespace dorvek {

namespace {

// Reduces acceptance to yes or no, the form in which plan_project_data passes it along with the
// change as a function pointer.
bool accepts(std::span<const std::uint8_t> bytes) {
  return accept_project_data_section(bytes).has_value();
}

}  // namespace

ProjectDataSection ProjectDataSection::defaults() {
  return {ProModelData::defaults(), {}, {}, LengthUnit::Mm, {}};
}

json::JsonResult<ProjectDataDocument> parse_project_data_section(
    std::span<const std::uint8_t> bytes) {
  return json::parse<ProjectDataDocument>(bytes);
}

std::expected<ProjectDataSection, std::string> accept_project_data_section(
    std::span<const std::uint8_t> bytes) {
  auto document = parse_project_data_section(bytes);
  if (!document) return std::unexpected("Данные проекта DORVEK: " + document.error().display());
  // Checked after the whole document has parsed, so a malformed member is reported before a
  // foreign version. {"version":2} parses, because the other members take defaults, and is refused
  // here.
  if (document->version != kProjectDataSectionVersion) {
    return std::unexpected("Неподдерживаемые данные проекта DORVEK.");
  }
  return ProjectDataSection{std::move(document->pro_data), std::move(document->gost),
                            std::move(document->project_params), document->length_unit,
                            std::move(document->materials)};
}

ProjectDataRead read_project_data(const quelmar::RvtFile& file) {
  ProjectDataRead read{ProjectDataSection::defaults(), {}, false, std::nullopt};
  auto bytes = read_section_stream(file, kProjectDataStream, kMaxProjectDataSectionBytes);
  // Three outcomes: an error counts as a present but unreadable section, an empty optional means
  // no stream, and bytes go on to acceptance.
  if (!bytes) {
    read.present = true;
    read.read_error = std::move(bytes.error());
  } else if (*bytes) {
    read.present = true;
    auto data = accept_project_data_section(**bytes);
    if (data) {
      read.data = std::move(*data);
    } else {
      read.read_error = std::move(data.error());
    }
  }
  // Runs after failures too: with source equal to the defaults in data, an untouched model plans
  // no change and the unreadable section is not overwritten.
  read.source = read.data;
  return read;
}

std::expected<std::optional<SectionChange>, std::string> plan_project_data(
    const ProjectDataSection& data, const ProjectDataSection& source) {
  if (data == source) return std::nullopt;
  ProjectDataDocument document{kProjectDataSectionVersion, data.pro_data,    data.gost,
                               data.project_params,        data.length_unit, data.materials};
  auto text = json::to_json(document, json::JsonLayout::Compact);
  if (!text) return std::unexpected(text.error().display());
  // Counts bytes of the serialised text, not characters; exactly 16,777,216 bytes still pass.
  if (text->size() > kMaxProjectDataSectionBytes) {
    return std::unexpected("Слишком много данных проекта DORVEK.");
  }
  return SectionChange{kProjectDataStream, std::move(*text), kMaxProjectDataSectionBytes, &accepts};
}

std::expected<SectionWrite, std::string> write_project_data(const quelmar::SharedBytes& bytes,
                                                            const ProjectDataSection& data,
                                                            const ProjectDataSection& source) {
  auto change = plan_project_data(data, source);
  if (!change) return std::unexpected(std::move(change.error()));
  // The outer result holds success; the empty optional inside it means the data equal the source.
  if (!*change) return unchanged_section(bytes);
  return write_section(bytes, **change);
}

}  // namespace dorvek
