#pragma once

// An application that opened a project file as the window opens it, for
// the tests that work on real projects: the load runs on its job and is
// polled until it ends (two minutes at most), the interface in Russian.

#include <chrono>
#include <filesystem>
#include <thread>

#include "src/app/application/app.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {

inline App app_opening(const std::filesystem::path& file) {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.start_model_load(file);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (app.document.model_load.active() && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return app;
}

}  // namespace dorvek
