// Damaged copies of real files of every release, a project and a family of
// each (the smallest, so the sweep stays quick), through the editor's open
// and save: cut short, bytes flipped in partition streams (inside gzip
// members, in frame headers, in the stream header), a sector zeroed, a
// sector chain looped, a directory entry past the end. Each open is refused,
// or opens with the damage named and its save refused, or gives the model
// the undamaged file gives: never another model reported as whole, never a
// save of a damaged reading.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/damaged_copy_test_support.hpp"
#include "src/model/load_job.hpp"
#include "src/model/save/damaged_reading.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// The smallest project and the smallest family of each release year.
std::vector<fs::path> sweep_files() {
  std::map<std::string, fs::path> smallest;  // "2021.rvt" -> path
  for (const fs::path& path : quelmar::corpus::corpus_paths()) {
    const std::string name = path.filename().string();
    const std::string ext = path.extension().string();
    if (ext != ".rvt" && ext != ".rfa") continue;
    const std::string key = name.substr(0, 4) + ext;
    auto [it, fresh] = smallest.emplace(key, path);
    if (!fresh && fs::file_size(path) < fs::file_size(it->second)) it->second = path;
  }
  std::vector<fs::path> out;
  for (const auto& [key, path] : smallest) out.push_back(path);
  return out;
}

// What the editor shows of a model: its elements, levels and annotations.
std::string model_digest(const Model& model) {
  std::string out;
  for (const auto& [id, e] : model.elements)
    out += fmt::format("{} {} {} {} {} {}\n", id, e.ifc, e.name, e.level.value_or(-1),
                       e.type_id.value_or(-1), e.params.size());
  for (const Level& level : model.levels)
    out += fmt::format("level {} {} {}\n", level.id, level.name, level.elevation);
  out += fmt::format("grids {} notes {} dims {} lines {} groups {}\n", model.grids.size(),
                     model.text_notes.size(), model.native_dims.size(), model.detail_lines.size(),
                     model.groups.size());
  return out;
}

struct Tally {
  std::string file;
  std::size_t refused = 0, read_only = 0, identical = 0;
  std::vector<std::string> faults;
};

LoadResult open_copy(const fs::path& path, const damage_testing::Bytes& bytes) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  LoadProgress progress;
  return load_model_file(progress, path, load_display_name(path));
}

Tally sweep_one(const fs::path& source, const fs::path& folder) {
  Tally t;
  t.file = source.filename().string();
  const damage_testing::Bytes whole = quelmar::corpus::read_file_bytes(source);
  const fs::path copy_path = folder / t.file;
  const LoadResult clean = open_copy(copy_path, whole);
  if (!clean) {
    t.faults.push_back("the undamaged file does not open: " + clean.error());
    return t;
  }
  if (!clean->model.damaged_frames.empty())
    t.faults.push_back("the undamaged file reads as damaged: " +
                       quelmar::damage_summary(clean->model.damaged_frames));
  const std::string want = model_digest(clean->model);
  for (const damage_testing::DamagedCopy& copy : damage_testing::damaged_copies(whole)) {
    const LoadResult opened = open_copy(copy_path, copy.bytes);
    if (!opened) {
      ++t.refused;
      if (opened.error().empty()) t.faults.push_back(copy.what + ": refused without a text");
      continue;
    }
    const Model& model = opened->model;
    if (!model.damaged_frames.empty()) {
      ++t.read_only;
      const auto saved = save_native(model);
      if (saved)
        t.faults.push_back(copy.what + ": a damaged reading saved");
      else if (saved.error() != damaged_reading_refusal(model))
        t.faults.push_back(copy.what + ": refused for another reason: " + saved.error());
      if (!copy.stream.empty() &&
          std::ranges::find(model.damaged_frames, copy.stream, &quelmar::StreamDamage::stream) ==
              model.damaged_frames.end())
        t.faults.push_back(copy.what + ": the damage is named elsewhere: " +
                           quelmar::damage_summary(model.damaged_frames));
      continue;
    }
    if (model_digest(model) != want) {
      t.faults.push_back(copy.what + ": another model reported as whole");
      continue;
    }
    ++t.identical;
  }
  return t;
}

TEST(DamagedFileCorpus, EveryDamagedCopyIsRefusedOpenedReadOnlyOrReadAsTheWholeFile) {
  const std::vector<fs::path> files = sweep_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::Russian);
  const fs::path folder =
      fs::temp_directory_path() / ("dorvek_damage_sweep_" + std::to_string(::getpid()));
  std::vector<Tally> tallies(files.size());
  tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t i) {
    const fs::path own = folder / std::to_string(i);
    fs::create_directories(own);
    tallies[i] = sweep_one(files[i], own);
  });
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  std::size_t refused = 0, read_only = 0, identical = 0;
  for (const Tally& t : tallies) {
    for (const std::string& fault : t.faults) ADD_FAILURE() << t.file << ": " << fault;
    std::printf("[damage] %s refused=%zu read_only=%zu identical=%zu\n", t.file.c_str(), t.refused,
                t.read_only, t.identical);
    refused += t.refused;
    read_only += t.read_only;
    identical += t.identical;
  }
  std::printf("[damage] %zu files: refused=%zu read_only=%zu identical=%zu\n", files.size(),
              refused, read_only, identical);
  EXPECT_GT(read_only, 0u) << "no flip was caught as damage";
  EXPECT_GT(refused, 0u) << "no structural damage was refused";
}

}  // namespace
}  // namespace dorvek
