#include <thread>

#include <spdlog/spdlog.h>

#include "src/app/application/app.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

void App::start_model_load(std::filesystem::path path) {
  // The superseded load stops at its next stage boundary; its result, if it
  // still sends one, goes into a channel nobody reads any more.
  if (model_load) model_load->cancel->store(true, std::memory_order_relaxed);
  ModelLoadJob job;
  job.display_name = path.filename().string();
  job.progress = std::make_shared<std::atomic<std::uint8_t>>(0);
  job.cancel = std::make_shared<std::atomic<bool>>(false);
  job.channel = std::make_shared<ModelLoadChannel>();
  std::thread([path, progress = job.progress, cancel = job.cancel, channel = job.channel,
               wake = context.request_frame] {
    ModelLoadResult result = run_model_load(path, *progress, *cancel);
    if (!cancel->load(std::memory_order_relaxed)) channel->put(std::move(result));
    if (wake) wake();
  }).detach();
  spdlog::info("loading {}", path.string());
  // Opening a model leaves the start screen for the editor and its progress.
  home.visible = false;
  model_load = std::move(job);
}

bool App::open_document_is_saved() const {
  if (!model) return true;
  return model->revision == model->saved_revision && sheets == sheets_at_open;
}

void App::poll_jobs() {
  if (!model_load) return;
  std::optional<ModelLoadResult> result = model_load->channel->try_take();
  if (!result) return;
  model_load.reset();
  if (!*result) {
    if (result->error() == kLoadCancelled) return;
    error_notice = ErrorNotice{std::string(tr("Не удалось открыть модель")), result->error()};
    spdlog::warn("the model did not open: {}", result->error());
    return;
  }
  if (open_document_is_saved()) {
    adopt_loaded_model(std::move((*result)->model), (*result)->load_ms);
    return;
  }
  // Never drop unsaved work behind the user's back: hold the new model and ask.
  parked_model = ParkedModel{std::move((*result)->model), (*result)->load_ms};
  unsaved_changes_prompt = true;
}

}  // namespace dorvek
