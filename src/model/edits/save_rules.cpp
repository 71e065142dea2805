#include "src/model/edits/save_rules.hpp"

#include <utility>

#include "quelmar/base/limits.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/library_command.hpp"
#include "src/model/edits/library_refusal_text.hpp"

namespace dorvek {

struct SaveRulesDocument {
  quelmar::SharedBytes bytes;  // the baseline the file is open over
  quelmar::RvtFile file;
};

namespace {

bool judged_here(const EditCommand& command) {
  if (std::holds_alternative<edit::SetSheetProperties>(command) ||
      std::holds_alternative<edit::MoveSheetViewport>(command))
    return false;
  return command_element(command) >= 0;
}

bool same_buffer(const quelmar::SharedBytes& a, const quelmar::SharedBytes& b) {
  return !a.reads_on_demand() && !b.reads_on_demand() && a.size() == b.size() &&
         a.data() == b.data();
}

// The baseline open with the limits the save's commit opens it with; the
// file's caches (class table, record locations, copies) then serve every
// later question.
std::expected<std::shared_ptr<const SaveRulesDocument>, std::string> rules_document(Model& model) {
  const quelmar::SharedBytes& baseline = model.baseline_bytes();
  if (model.save_rules_document && same_buffer(model.save_rules_document->bytes, baseline))
    return model.save_rules_document;
  auto file = quelmar::RvtFile::open_shared(
      baseline, quelmar::ReadLimits{quelmar::max_file_bytes, quelmar::max_stream_bytes,
                                    quelmar::max_stream_bytes});
  if (!file) return std::unexpected(file.error().display());
  model.save_rules_document =
      std::make_shared<const SaveRulesDocument>(SaveRulesDocument{baseline, std::move(*file)});
  return model.save_rules_document;
}

// The library's English reason in the interface language, after the lead-in.
std::string refusal(std::string_view reason) {
  return tr_format("Изменение не удастся записать в файл Revit: {0}", library_refusal_text(reason));
}

}  // namespace

std::optional<std::string> save_refusal(Model& model, const EditCommand& command) {
  // The editor holds the documents it edits whole; nothing else is judged.
  const quelmar::SharedBytes& baseline = model.baseline_bytes();
  if (!judged_here(command) || baseline.empty() || baseline.reads_on_demand()) return std::nullopt;
  // Bytes that do not open as a Revit file leave the question to the
  // save, which refuses them with its own message.
  auto document = rules_document(model);
  if (!document) return std::nullopt;
  quelmar::EditJournal journal{model.name, {library_command(command)}};
  auto plan = quelmar::plan_edit_commands(journal, (*document)->file);
  if (!plan) return refusal(plan.error().display());
  if (!plan->rejected.empty()) return refusal(plan->rejected.front().second);
  return std::nullopt;
}

}  // namespace dorvek
