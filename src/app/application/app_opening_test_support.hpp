#pragma once

// An application that opened a project file as the window opens it, for
// the tests that work on real projects: the load runs on its job and is
// polled until it ends (two minutes at most), the interface in Russian.
// And one that opened a model again after the save wrote it.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/save_native.hpp"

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

// `model` saved as the window saves it, every edit written (a refused one
// fails the test), and opened again from a file of its own that is removed
// after; without a model when the save failed.
inline App reopened_after_save(const Model& model) {
  auto saved = save_native(model);
  if (!saved) {
    ADD_FAILURE() << saved.error();
    return App::create({}, std::nullopt, false, {});
  }
  EXPECT_TRUE(saved->unwritable.empty());
  static int count = 0;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("reopened_" + std::to_string(::getpid()) + "_" + std::to_string(++count) + ".rvt");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(saved->bytes.data()),
             static_cast<std::streamsize>(saved->bytes.size()));
  App again = app_opening(path);
  std::filesystem::remove(path);
  return again;
}

}  // namespace dorvek
