// The running olefile the sweeps ask for stream digests: a file it cannot
// read is a failure naming the file and leaves the interpreter answering the
// next file as a fresh one would (a reply out of step would hand one file's
// digests to the next question); and answers asked from many threads at once
// are the answers asked one by one.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/olefile_stream_digests.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

using Digests = std::map<std::string, std::string>;

std::vector<fs::path> some_projects() {
  std::vector<fs::path> out;
  for (const std::string& name : corpus::corpus_files())
    if (name.ends_with(".rvt") && out.size() < 6) out.push_back(corpus::corpus_file(name));
  return out;
}

TEST(OlefileDigestsCorpus, AnUnreadableFileFailsAloneAndTheNextAnswersInStep) {
  const auto projects = some_projects();
  if (projects.size() < 2) GTEST_SKIP() << "no corpus";
  testing::TempFolder folder("olefile-peer");
  const fs::path not_compound = folder.path / "not_compound.rvt";
  testing::write_file(not_compound, std::vector<std::uint8_t>(4096, 0x5a));
  const fs::path missing = folder.path / "missing.rvt";

  struct Ask {
    fs::path file;
    bool reads;
  };
  const Ask asks[] = {{projects[0], true}, {not_compound, false}, {projects[1], true},
                      {missing, false},    {projects[0], true},   {projects[1], true}};
  std::map<fs::path, Digests> first;
  for (const Ask& ask : asks) {
    std::string failure;
    const Digests digests = testing::olefile_stream_digests(ask.file, failure);
    if (!ask.reads) {
      EXPECT_EQ(failure, "olefile could not read " + ask.file.filename().string());
      EXPECT_TRUE(digests.empty()) << ask.file;
      continue;
    }
    ASSERT_EQ(failure, "") << ask.file;
    ASSERT_TRUE(digests.contains("BasicFileInfo")) << ask.file;
    for (const auto& [stream, digest] : digests) EXPECT_EQ(digest.size(), 64u) << stream;
    const auto [known, added] = first.emplace(ask.file, digests);
    if (!added) {
      EXPECT_EQ(digests, known->second) << ask.file << " answered otherwise again";
    }
  }
  EXPECT_NE(first.at(projects[0]), first.at(projects[1]));
}

TEST(OlefileDigestsCorpus, ThreadsAskingAtOnceGetTheAnswersAskedOneByOne) {
  const auto projects = some_projects();
  if (projects.empty()) GTEST_SKIP() << "no corpus";
  std::vector<Digests> alone(projects.size());
  for (std::size_t i = 0; i < projects.size(); ++i) {
    std::string failure;
    alone[i] = testing::olefile_stream_digests(projects[i], failure);
    ASSERT_EQ(failure, "") << projects[i];
  }
  constexpr std::size_t kRounds = 4;
  std::vector<Digests> together(projects.size() * kRounds);
  std::vector<std::string> failures(together.size());
  tbb::parallel_for(std::size_t{0}, together.size(), [&](std::size_t k) {
    together[k] = testing::olefile_stream_digests(projects[k % projects.size()], failures[k]);
  });
  for (std::size_t k = 0; k < together.size(); ++k) {
    EXPECT_EQ(failures[k], "") << projects[k % projects.size()];
    EXPECT_EQ(together[k], alone[k % projects.size()]) << projects[k % projects.size()];
  }
}

}  // namespace
}  // namespace quelmar
