/*
 * Writes a project's name, number and client into its ProjectInfo element and reads the result
 * back. set_project_information finds the element, makes one record edit per requested text and
 * commits them together; each edit's callback runs project_text_parameter_edit on the decoded
 * record. One ProjectInfo value serves throughout: it gives the element id, takes the requested
 * texts and becomes what verify_read_back compares the committed bytes with. A rejected edit or a
 * mismatch makes the whole call an error.
 */
#include "quelmar/project_info/project_info_edit.hpp"

#include <utility>

#include <fmt/format.h>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/writeback/param_value_writer.hpp"
#include "quelmar/writeback/parameter_set_edit.hpp"

namespace quelmar {
namespace {

// Must name the same field as kTextValueSetField, which the read-back goes through; otherwise a
// written text would not be found again.
constexpr const char* kTextSetField = "m_pParamValueSetAString";

bool set_lists_parameter(const Object& set, std::int64_t param_id) {
  const ArchiveValue* entries = set.field("m_paramSet");
  const auto* list = entries ? entries->get_if<av::List>() : nullptr;
  if (!list) return false;
  for (const ArchiveValue& item : list->items) {
    const Object* entry = item.get_if<av::Obj>();
    const ArchiveValue* param = entry ? entry->field("m_paramId") : nullptr;
    // An entry whose id cannot be read gives an empty optional, which never equals param_id.
    if (param && element_id_of_value(*param) == param_id) return true;
  }
  return false;
}

// The quotes tell an empty text, shown as "", from a missing one, shown as the bare word nothing.
std::string shown(const std::optional<std::string>& text) {
  return text ? fmt::format("\"{}\"", *text) : std::string("nothing");
}

RvtError mismatch(const char* what, const std::optional<std::string>& got,
                  const std::optional<std::string>& wanted) {
  return RvtError::verification_failed(fmt::format(
      "project {} reads back as {} after the commit, not {}", what, shown(got), shown(wanted)));
}

// The committed bytes must hold what was asked, and nothing else changed.
RvtResult<void> verify_read_back(const std::vector<std::uint8_t>& bytes,
                                 const ProjectInfo& expected) {
  auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  if (!file) return fail(file.error());
  auto read = lookup_project_info(*file);
  if (!read) return fail(read.error());
  if (!read->has_value())
    return fail(RvtError::malformed("no project-owned ProjectInfo element after the commit"));
  const ProjectInfo& got = **read;
  if (got.element_id != expected.element_id)
    return fail(RvtError::verification_failed(
        fmt::format("ProjectInfo element {} reads back as element {} after the commit",
                    expected.element_id, got.element_id)));
  if (got.name != expected.name) return fail(mismatch("name", got.name, expected.name));
  if (got.number != expected.number) return fail(mismatch("number", got.number, expected.number));
  if (got.client != expected.client) return fail(mismatch("client", got.client, expected.client));
  return {};
}

}  // namespace

NumbersOrRefusal project_text_parameter_edit(const ClassTable& table, std::int64_t element_id,
                                             std::int64_t param_id, const std::string& text,
                                             DecodedRecord& record) {
  if (record.objects.empty()) return std::unexpected(std::string("missing element root"));
  if (!project_owned_root(record, element_id))
    return std::unexpected(std::string("not the project's ProjectInfo element"));
  std::vector<std::uint64_t> sets;
  for (const std::uint64_t position : record.field_pointer_targets(0, kTextSetField))
    if (position < record.objects.size()) sets.push_back(position);
  if (sets.size() <= 1) {
    // One set or none yet: the parameter-set writer finds it, or creates it
    // and the entry.
    const ParameterWrite write{ParamWriteValue(text), static_cast<std::uint64_t>(element_id),
                               param_id};
    return parameter_set_archive_edit(table, record, kTextSetField, write);
  }
  // Readers let a later set win, so the value is written where they look.
  std::uint64_t target = sets.front();
  // The last set that lists the parameter is the target: with sets at 4, 7 and 9 and the parameter
  // in 4 and 7, it is 7. Stopping at the first hit would write to 4, and the old text in 7 would
  // still be read back. If no set lists it, the first stays the target.
  for (const std::uint64_t position : sets)
    if (set_lists_parameter(record.objects[position].object, param_id)) target = position;
  auto written = set_parameter_value_in_set(record.objects[target].object.fields,
                                            ParamWriteValue(text), param_id);
  if (!written) return std::unexpected(std::move(written.error()));
  return std::vector<std::uint64_t>{target};
}

RecordEdit project_text_parameter_record_edit(std::int64_t element_id, std::int64_t param_id,
                                              std::string text) {
  RecordEdit edit;
  edit.label = fmt::format("element {} parameter {} = {}", element_id, param_id,
                           param_write_value_debug(ParamWriteValue(text)));
  edit.element_id = static_cast<std::uint64_t>(element_id);
  edit.record_kind = 1;
  // The callback is run after this function has returned, so it holds its own copies. The label is
  // built earlier because text is moved from here.
  edit.edit_fn = [element_id, param_id, text = std::move(text)](const ClassTable& table,
                                                                DecodedRecord& record) {
    return project_text_parameter_edit(table, element_id, param_id, text, record);
  };
  return edit;
}

RvtResult<CommitReport> set_project_information(std::vector<std::uint8_t> bytes,
                                                const std::optional<std::string>& name,
                                                const std::optional<std::string>& number,
                                                const std::optional<std::string>& client) {
  // With nothing asked the bytes are not opened here, so this path does not check that they hold a
  // ProjectInfo.
  if (!name && !number && !client) return unchanged_commit(std::move(bytes));
  ProjectInfo expected;
  {
    // The opened copy is released before the commit takes the bytes.
    auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
    if (!file) return fail(file.error());
    auto found = lookup_project_info(*file);
    if (!found) return fail(found.error());
    if (!found->has_value())
      return fail(RvtError::malformed("no project-owned ProjectInfo element was found"));
    // Starting from what was read means the texts not asked for are checked as well: with only a
    // name given, number and client must read back as they were.
    expected = **found;
  }
  std::vector<RecordEdit> edits;
  // Presence counts, not content: an empty string that is given is still written, while nullopt
  // leaves the parameter alone.
  if (name) {
    edits.push_back(
        project_text_parameter_record_edit(expected.element_id, kProjectNameParam, *name));
    expected.name = name;
  }
  if (number) {
    edits.push_back(
        project_text_parameter_record_edit(expected.element_id, kProjectNumberParam, *number));
    expected.number = number;
  }
  if (client) {
    edits.push_back(
        project_text_parameter_record_edit(expected.element_id, kClientNameParam, *client));
    expected.client = client;
  }
  // The input is moved into the commit, so from here on the file is reached through report->bytes.
  auto report = apply_record_edits_with_ids(std::move(bytes), std::move(edits), {});
  if (!report) return fail(report.error());
  // One rejected edit fails the call even if others were accepted, so no partly named project is
  // returned. Only the first rejection is named in the error.
  if (!report->rejected.empty()) {
    const auto& [label, reason] = report->rejected.front();
    return fail(RvtError::refused(fmt::format("{} was refused: {}", label, reason)));
  }
  if (auto verified = verify_read_back(report->bytes, expected); !verified)
    return fail(verified.error());
  return report;
}

}  // namespace quelmar
