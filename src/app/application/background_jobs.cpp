#include <spdlog/spdlog.h>

#include "src/app/application/app.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

void App::start_model_load(std::filesystem::path path) {
  spdlog::info("loading {}", path.string());
  // The superseded load is stopped at its next chunk or stage and its
  // message never arrives.
  model_load.start(std::move(path));
  // Opening a model leaves the start screen for the editor and its progress.
  home.visible = false;
}

bool App::open_document_is_saved() const {
  if (!model) return true;
  return !model_has_unsaved_changes(*model) && sheets == sheets_at_open;
}

void App::poll_jobs() {
  if (!model_load.busy()) return;
  // The name is the job's; it is gone once the message is taken.
  const std::string name = model_load.display_name();
  std::optional<ModelLoadSlot::Message> result = model_load.poll();
  if (!result) return;
  if (!result->loaded) {
    // The loader's texts say why; the notice also says which file.
    const std::string detail =
        name.empty() ? result->error : tr_format("Файл «{0}»: {1}", name, result->error);
    error_notice = ErrorNotice{std::string(tr("Не удалось открыть модель")), detail};
    spdlog::warn("the model did not open: {}", detail);
    return;
  }
  if (open_document_is_saved()) {
    adopt_loaded_model(std::move(result->loaded));
    return;
  }
  // Never drop unsaved work behind the user's back: hold the new model and ask.
  parked_model = ParkedModel{std::move(result->loaded)};
  unsaved_changes_prompt = true;
}

}  // namespace dorvek
