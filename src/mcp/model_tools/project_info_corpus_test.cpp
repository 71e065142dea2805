// The project information of every real project, edited as an agent does
// it: Project Name, Client Name and Comments set through the parameter
// tool, saved through the lock-guarded write into a copy, reopened from disk
// by our reader. The values read back, the inspection tool finds the element
// the edit tool took, and olefile sees BasicFileInfo and every stream the
// edit has no business with byte for byte as they were. A file whose
// project information cannot take a value refuses the edit when it is made,
// never at the save.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/language.hpp"
#include "src/mcp/model_tools/element_edits.hpp"
#include "src/mcp/model_tools/element_query.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek::mcp {
namespace {

namespace fs = std::filesystem;

struct Written {
  const char* param;  // as the agent names it
  std::int64_t id;
  std::string text;
};

const std::vector<Written>& written_values() {
  static const std::vector<Written> values = {
      {"-1006317", quelmar::kProjectNameParam, "Жилой комплекс «Северный» — корпус 2"},
      {"-1006319", quelmar::kClientNameParam, "ООО «Заказчик»"},
      {"comments", -1010106, "Сохранено DORVEK"},
  };
  return values;
}

// The streams a project information edit may rewrite: the partition that
// holds the element and the document's element table, which locates its
// records.
bool may_change(const std::string& stream) {
  return stream.starts_with("Partitions/") || stream == "Global/ElemTable";
}

std::string raw_value(const json::JsonValue& details, std::int64_t param) {
  const json::JsonValue* rows = details.find("parameters");
  if (!rows || !rows->as_array()) return "(no parameters)";
  for (const json::JsonValue& row : *rows->as_array()) {
    const json::JsonValue* id = row.find("id");
    if (id && id->as_i64() && *id->as_i64() == param && row.find("raw") &&
        row.find("raw")->as_string())
      return *row.find("raw")->as_string();
  }
  return "(missing)";
}

struct FileResult {
  std::string outcome;
  std::vector<std::string> faults;
  bool saved = false;
  bool refused_at_edit = false;
};

FileResult edit_one(const std::string& name) {
  FileResult r;
  const std::vector<std::uint8_t> original =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  quelmar::testing::TempFolder folder("projinfo-" + fs::path(name).stem().string());
  const fs::path copy = folder.path / name;
  quelmar::testing::write_file(copy, original);
  auto opened = Model::from_rvt_bytes(original, copy.string());
  if (!opened) {
    r.outcome = "does not open: " + opened.error();
    return r;
  }
  Model& m = opened->first;
  m.path = copy;
  if (!m.project_info) {
    r.outcome = "no project information";
    return r;
  }
  const ElementId id = m.project_info->element_id;
  // The two tools agree on the element before any edit.
  if (!mcp_tool_get_element(m, id)) r.faults.push_back("the inspection does not find it");

  std::vector<std::string> refusals;
  std::vector<const Written*> taken;
  for (const Written& w : written_values()) {
    json::JsonObject arguments;
    arguments.insert("id", json::JsonValue(id));
    arguments.insert("param", json::JsonValue(w.param));
    arguments.insert("value", json::JsonValue(w.text));
    if (auto done = set_element_parameter(m, json::JsonValue(std::move(arguments))); done)
      taken.push_back(&w);
    else
      refusals.push_back(done.error());
  }
  if (taken.empty()) {
    // Refused when made: nothing may be left for the save to refuse later.
    r.refused_at_edit = true;
    r.outcome = "refused at edit: " + refusals.front();
    if (!has_nothing_to_write(m)) r.faults.push_back("refused edits left something to write");
    return r;
  }
  if (!refusals.empty()) r.faults.push_back("refused in part: " + refusals.front());
  auto shown = mcp_tool_get_element(m, id);
  if (!shown) {
    r.faults.push_back("the inspection does not find the edited element: " + shown.error());
  } else {
    for (const Written* w : taken)
      if (raw_value(*shown, w->id) != w->text)
        r.faults.push_back(
            fmt::format("the inspection shows {} as {}", w->id, raw_value(*shown, w->id)));
  }

  auto saved = save_native(m);
  if (!saved) {
    r.faults.push_back("the save refused an accepted edit: " + saved.error());
    return r;
  }
  if (!saved->unwritable.empty()) {
    r.faults.push_back("the save left an accepted edit unwritten: " +
                       saved->unwritable.front().reason);
    return r;
  }
  const auto [length, crc] = m.baseline_file_stamp();
  if (auto done = save_file_with_lock(copy, saved->bytes.span(), length, crc); !done) {
    r.faults.push_back("the lock-guarded write failed: " + done.error());
    return r;
  }
  const std::vector<std::uint8_t> on_disk = quelmar::corpus::read_file_bytes(copy);
  auto reopened = Model::from_rvt_bytes(on_disk, copy.string());
  if (!reopened) {
    r.faults.push_back("the saved file does not reopen: " + reopened.error());
    return r;
  }
  const Model& again = reopened->first;
  if (!again.project_info || again.project_info->element_id != id) {
    r.faults.push_back("the reopened file has another project information element");
    return r;
  }
  for (const Written* w : taken) {
    const auto& stored = again.project_info->parameters;
    const auto found = stored.find(w->id);
    if (found == stored.end() ||
        !(found->second == quelmar::ParamValue{quelmar::ParamValue::Text{w->text}}))
      r.faults.push_back(fmt::format("parameter {} does not read back", w->id));
    auto inspected = mcp_tool_get_element(again, id);
    if (!inspected || raw_value(*inspected, w->id) != w->text)
      r.faults.push_back(fmt::format("the reopened inspection misses parameter {}", w->id));
  }
  if (again.project_info->name != written_values()[0].text)
    r.faults.push_back("the project name does not read back");
  if (again.project_info->client != written_values()[1].text)
    r.faults.push_back("the client name does not read back");

  std::string failure;
  const std::vector<std::string> changed =
      quelmar::testing::changed_streams(original, on_disk, "olefile-projinfo-" + name, failure);
  if (!failure.empty()) r.faults.push_back(failure);
  std::size_t partitions = 0;
  for (const std::string& stream : changed) {
    if (!may_change(stream)) r.faults.push_back("stream " + stream + " changed");
    partitions += stream.starts_with("Partitions/");
  }
  // One element, one record: one partition rewritten.
  if (partitions != 1) r.faults.push_back(fmt::format("{} partitions changed", partitions));
  r.saved = true;
  r.outcome = fmt::format("saved, changed: {}", fmt::join(changed, ", "));
  return r;
}

TEST(ProjectInfoCorpus, EditsSaveAndReadBackOrAreRefusedWhenMade) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = edit_one(names[i]); });
  std::size_t saved = 0, refused = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const FileResult& r = results[i];
    for (const std::string& fault : r.faults) ADD_FAILURE() << names[i] << ": " << fault;
    std::printf("%s: %s\n", names[i].c_str(), r.outcome.c_str());
    saved += r.saved && r.faults.empty();
    refused += r.refused_at_edit;
  }
  std::printf("project information: %zu projects, %zu saved and read back, %zu refused at edit\n",
              names.size(), saved, refused);
  // Measured: all but the releases the library does not write (2012 to
  // 2014) and the records that would need a new text set beside data that
  // does not decode (2023_unwrapElement, the 2024 and 2025 empty documents).
  EXPECT_GT(saved, names.size() * 3 / 4);
}

}  // namespace
}  // namespace dorvek::mcp
