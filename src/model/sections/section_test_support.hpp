#pragma once

// Small Revit-like compound files for the section tests, built with our own
// writer: a few streams of the library's kinds (a storage, a mini-stream
// stream, a regular-sector stream) besides the sections under test.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"

namespace dorvek::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Every stream of a document: path -> bytes.
inline std::map<std::string, std::vector<std::uint8_t>> all_streams(
    const quelmar::SharedBytes& bytes) {
  std::map<std::string, std::vector<std::uint8_t>> out;
  auto file = quelmar::cfb::CompoundFile::open(bytes);
  EXPECT_TRUE(file) << file.error().message;
  if (!file) return out;
  for (const auto& entry : file->walk()) {
    if (entry.kind != quelmar::cfb::EntryKind::Stream) continue;
    std::string path;
    for (const auto& part : entry.path) path += (path.empty() ? "" : "/") + part;
    auto reader = file->open_stream(path);
    std::vector<std::uint8_t> data(reader->length());
    std::size_t got = 0;
    while (got < data.size()) {
      auto n = reader->read(std::span(data).subspan(got));
      if (!n || *n == 0) break;
      got += *n;
    }
    data.resize(got);
    out[path] = std::move(data);
  }
  return out;
}

// A document with the library's streams and the given root sections.
inline quelmar::SharedBytes fixture(
    const std::map<std::string, std::vector<std::uint8_t>>& sections = {}) {
  quelmar::cfb::CompoundFileWriter w(3);
  EXPECT_TRUE(w.write_stream("BasicFileInfo", bytes_of("info of the fixture")));
  std::vector<std::uint8_t> big(9000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_TRUE(w.write_stream("Global/Latest", big));
  EXPECT_TRUE(w.write_stream("Formats/Latest", bytes_of("formats")));
  for (const auto& [name, data] : sections) EXPECT_TRUE(w.write_stream(name, data));
  auto done = w.finish();
  EXPECT_TRUE(done);
  return quelmar::SharedBytes(done ? std::move(*done) : std::vector<std::uint8_t>{});
}

// The streams of `after` are those of `before`, with `changed` replaced
// (a missing value: removed) and nothing else different.
inline void expect_streams(const quelmar::SharedBytes& before, const quelmar::SharedBytes& after,
                           const std::map<std::string, std::optional<std::string>>& changed) {
  auto expected = all_streams(before);
  for (const auto& [name, text] : changed) {
    if (text) {
      expected[name] = bytes_of(*text);
    } else {
      expected.erase(name);
    }
  }
  EXPECT_EQ(all_streams(after), expected);
}

}  // namespace dorvek::testing
