#pragma once

// Where a stream's bytes lie in the buffer: its sector chain resolved once,
// when the stream is opened, into runs of consecutive bytes. Internal to the
// cfb module.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/document.hpp"

namespace quelmar::cfb {

namespace detail {

struct Run {
  std::uint64_t stream_end = 0;  // stream offset just past this run
  std::uint64_t file_offset = 0;
  std::uint64_t length = 0;
};

struct StreamLayout {
  std::uint64_t length = 0;    // the recorded length
  std::uint64_t readable = 0;  // how many leading bytes the runs cover
  std::vector<Run> runs;
  // Why the bytes past `readable` cannot be read (a broken or short chain);
  // set exactly when readable < length.
  std::optional<CfbError> fault;
};

StreamLayout stream_layout(const CompoundFile::Document& doc, std::uint32_t entry);

struct LayoutCache {
  std::mutex lock;
  std::vector<std::shared_ptr<const StreamLayout>> by_entry;  // by index in `entries`
};

// The layout of entry `entry`, made once per document when it has a cache
// (made afresh each time otherwise). Thread-safe.
std::shared_ptr<const StreamLayout> shared_stream_layout(const CompoundFile::Document& doc,
                                                         std::uint32_t entry);

}  // namespace detail

struct StreamReader::State {
  std::shared_ptr<const CompoundFile::Document> doc;  // keeps the bytes alive
  std::shared_ptr<const detail::StreamLayout> layout;
  std::uint64_t position = 0;
  std::size_t run = 0;  // first run whose stream_end is past position
};

}  // namespace quelmar::cfb
