/*
 * Assembles the whole STEP file in memory. write_ifc_step fills a StepWriter from the options and
 * the model, writes the header, lets write_step_entities append the entities through the same
 * writer, and closes the file. Key, units and time have to be set before anything is written,
 * since the later steps read them from the writer.
 */
#include "quelmar/ifc/step_writer/step_writer.hpp"

#include <chrono>

#include <fmt/format.h>

#include "quelmar/ifc/step_writer/ifc_guid.hpp"
#include "quelmar/ifc/step_writer/step_data.hpp"
#include "quelmar/ifc/step_writer/step_text.hpp"

namespace quelmar {
namespace {

// The UTC calendar time of seconds since 1970 (proleptic Gregorian), as
// year-month-dayThh:mm:ss.
std::string utc_timestamp(std::uint64_t seconds) {
  const std::int64_t days = static_cast<std::int64_t>(seconds / 86400);
  const std::uint64_t rest = seconds % 86400;
  // Days to civil date (after Howard Hinnant's algorithm).
  const std::int64_t z = days + 719468;
  // Eras are 400-year blocks of 146097 days, counted from 1 March of year 0. The plain division
  // suffices because the input is unsigned and z is therefore positive.
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // Years start in March here, so mp 0 is March and 10 is January. Second 0 gives mp 10, day 1,
  // month 1.
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year: 369
  // + 1600 + 1 = 1970.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, rest / 3600,
                     rest / 60 % 60, rest % 60);
}

void write_step_header(StepWriter& w, const IfcModel& model) {
  w.text +=
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n";
  w.text += fmt::format(
      "FILE_NAME('{}.ifc','{}',('Quelmar'),('Quelmar, a Revit file library'),'Quelmar "
      "0.1.x','Quelmar STEP writer','');\n",
      encode_step_string(model.project_name.value_or("Untitled")),
      utc_timestamp(w.created_seconds));
  w.text += "FILE_SCHEMA(('IFC4'));\nENDSEC;\n";
  w.text += "/* " +
            encode_step_comment(model.description.value_or(
                "Written by Quelmar, which reads and writes Revit files without Revit.")) +
            " */\n";
}

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0 instead of wrapping round to a huge unsigned number.
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace

std::uint64_t StepWriter::write(std::string_view body) {
  const std::uint64_t id = take_id();
  write_as(id, body);
  return id;
}

// The number must come from take_id and be used once. Taking it earlier lets other lines refer to
// an entity before its own line is written.
void StepWriter::write_as(std::uint64_t id, std::string_view body) {
  text += '#';
  text += std::to_string(id);
  text += '=';
  text += body;
  text += ";\n";
}

StepFileText write_ifc_step(const IfcModel& model, const StepWriteOptions& options) {
  StepWriter w;
  w.geometry = options.geometry;
  // Only a pointer is kept; it stays valid because the writer does not outlive this call.
  w.grid_axes = &options.grid_axes;
  w.created_seconds = options.created_seconds.value_or(now_seconds());
  // Without a key, two models of the same project name share one, and unnamed models share that of
  // "Untitled".
  w.document_key =
      options.document_key.value_or(ifc_document_key_of(model.project_name.value_or("Untitled")));
  w.units = step_units(model.units);
  write_step_header(w, model);
  write_step_entities(w, model);
  w.text += "END-ISO-10303-21;\n";
  return {std::move(w.text), w.report};
}

}  // namespace quelmar
