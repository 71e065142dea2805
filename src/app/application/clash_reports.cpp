// The clash window's report menu: Navisworks XML and CSV of the listed
// results, the review bundle for colleagues, and the two imports. The
// dialogs and the writes run within the frame of the click (they are short
// and the state they read must not change under them); every outcome is
// told on the status line or in the error box, and a refused or failed
// write leaves the review map as it was.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/app/application/app.hpp"
#include "src/app/clash_window/clash_panel.hpp"
#include "src/app/clashes/clash_check.hpp"
#include "src/app/clashes/clash_state.hpp"
#include "src/clash_review/clash_csv_export.hpp"
#include "src/clash_review/clash_review_file.hpp"
#include "src/clash_review/navis_xml_export.hpp"
#include "src/clash_review/review_bundle.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {

namespace {

// The name follows what the window lists: an imported test that is shown gives its own, otherwise
// the label of the preset in the settings is used.
std::string export_test_name(const ClashReviewState& state) {
  if (const ImportedClashTest* test = shown_imported_test(state)) return test->name;
  return std::string(clash_preset_label(state.settings.preset));
}

// The whole file, or why it could not be read (the system's reason).
std::expected<std::vector<std::uint8_t>, std::string> read_report(
    const std::filesystem::path& path) {
  // Opened as binary so that the bytes reach the import as they are on disk, with no line ends
  // translated.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  // The extra brackets round the first iterator are needed: without them the line would declare a
  // function called bytes instead of a vector.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::string(std::strerror(errno)));
  return bytes;
}

}  // namespace

// Imports are finished inside the first branch. The exports only fill in text, filter, saved and
// error_title in the switch, and then share one ending that asks for a path, writes and reports. A
// new export therefore needs to set all four, and its own suffix if "_clashes" does not suit.
void App::clash_report_action(ClashPanelAction::Kind kind) {
  if (!model) return;
  if (!clashes) clashes = std::make_shared<ClashReviewState>();
  ClashReviewState& state = *clashes;
  // With no file dialogs there is nothing to ask for a path with; clash_window_ui leaves the
  // report menu's flag off in that case.
  if (!file_dialogs) return;
  const bool import = kind == ClashPanelAction::Kind::ImportNavisworksXml ||
                      kind == ClashPanelAction::Kind::ImportReviewJson;
  if (import) {
    const bool xml = kind == ClashPanelAction::Kind::ImportNavisworksXml;
    FileDialogRequest request;
    request.filters.push_back(
        xml ? FileFilter{std::string(tr("Отчёт коллизий Navisworks XML")), {"xml"}}
            : FileFilter{std::string(tr("Комментарии и статусы коллизий DORVEK (JSON)")),
                         {"json"}});
    const std::optional<std::filesystem::path> path = file_dialogs->open_file(request);
    // A cancelled dialog ends here and leaves the status line as it was.
    if (!path) return;
    auto bytes = read_report(*path);
    // A file that cannot be read is told on the status line; one that is read but refused by the
    // import goes to the error box further down.
    if (!bytes) {
      status = xml ? tr_format("Не удалось прочитать XML: {0}", bytes.error())
                   : tr_format("Не удалось прочитать JSON: {0}", bytes.error());
      return;
    }
    const std::string file_name = path->filename().string();
    auto imported = xml ? import_clash_report(state, *model, *bytes)
                        : import_clash_reviews(state, *model, *bytes, file_name);
    if (!imported) {
      dialogs.report_window = ReportWindow{
          std::string(xml ? tr("Ошибка импорта XML") : tr("Ошибка загрузки комментариев")),
          imported.error()};
      return;
    }
    status = xml ? tr_format("Импортирован XML-отчёт Navisworks ({0} коллизий) из «{1}».",
                             imported->count, file_name)
                 : tr_format("Подгружены статусы и комментарии коллег ({0} записей) из «{1}».",
                             imported->count, file_name);
    // The import has taken effect even when saving it failed, so the reason is added after the
    // success message instead of replacing it.
    if (imported->save_error) status += " " + *imported->save_error;
    return;
  }
  std::string text;
  std::string suffix = "_clashes";
  FileFilter filter;
  // Makes the success message from the final path. The lambdas given to it capture nothing, which
  // is what lets them convert to a plain function pointer.
  std::string (*saved)(const std::string&) = nullptr;
  std::string_view error_title;
  // Used by the XML and CSV exports alone. The review bundle does not look at the list, so an
  // empty one does not stop it.
  const std::vector<ClashListRow> rows = clash_source_rows(state);
  switch (kind) {
    case ClashPanelAction::Kind::ExportNavisworksXml: {
      // Leaves before any dialog opens, so the user is not asked to name a file that would hold no
      // clashes.
      if (rows.empty()) {
        status = std::string(tr("Нет коллизий для экспорта в XML."));
        return;
      }
      std::vector<ClashExportRow> out;
      out.reserve(rows.size());
      for (const ClashListRow& row : rows) out.push_back({row.name, row.group, row.hit});
      // An imported test is written with the tolerance it came with; the one in the settings
      // belongs to the editor's own check and is used only when no imported test is shown.
      const ImportedClashTest* test = shown_imported_test(state);
      text = export_navisworks_clash_xml(*model, export_test_name(state),
                                         test ? test->tolerance_mm : state.settings.tolerance_mm,
                                         out, state.reviews);
      filter = {"XML", {"xml"}};
      saved = [](const std::string& at) {
        return tr_format("Отчёт коллизий XML (Navisworks) сохранён: {0}", at);
      };
      error_title = tr("Ошибка экспорта XML");
      break;
    }
    case ClashPanelAction::Kind::ExportCsv:
      if (rows.empty()) {
        status = std::string(tr("Нет коллизий для экспорта в CSV."));
        return;
      }
      text = export_clash_csv(export_test_name(state), *model, clash_export_rows(*model, rows),
                              state.reviews);
      filter = {"CSV", {"csv"}};
      saved = [](const std::string& at) {
        return tr_format("Ведомость коллизий CSV сохранена: {0}", at);
      };
      error_title = tr("Ошибка экспорта CSV");
      break;
    case ClashPanelAction::Kind::ExportReviewJson:
      // Built from the model's name and the review map, not from the rows listed in the window.
      text = write_clash_review_bundle_json(build_review_bundle(model->name, state.reviews));
      suffix = "_clash_reviews";
      filter = {"JSON", {"json"}};
      saved = [](const std::string& at) {
        return tr_format("Файл обмена статусами и комментариями сохранён: {0}", at);
      };
      error_title = tr("Ошибка экспорта JSON");
      break;
    default: return;
  }
  FileDialogRequest request;
  request.filters.push_back(filter);
  // A model named "Tower" is offered as "Tower_clashes.csv", or "Tower_clash_reviews.json" for the
  // bundle. Reading the first extension is sound because each case that gets here has set one.
  request.suggested_name = model->name + suffix + "." + filter.extensions.front();
  const std::optional<std::filesystem::path> path = file_dialogs->save_file(request);
  if (!path) return;
  // The writer takes bytes; the text is viewed in place, not copied, so it has to stay alive until
  // the write returns.
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  auto written = write_file_atomic(path, std::span(data, text.size()), false);
  if (!written) {
    dialogs.report_window = ReportWindow{std::string(error_title), written.error()};
    return;
  }
  // Names the path the writer handed back, not the one picked in the dialog.
  status = saved(*written);
}

}  // namespace dorvek
