#pragma once

// A real file of the corpus opened as the record passes' sweeps over it
// need it: the file, its class table and the geometry scan made from the
// table. The sweeps then walk its records themselves.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar::testing {

struct CorpusScan {
  RvtFile file;
  std::shared_ptr<const ClassTable> table;
  // None for a file without graphics classes: no record pass runs on it.
  std::optional<GeometryScan> scan;
};

// The file of the corpus named `name`, or the text of why it did not open
// or its class table did not read.
inline std::expected<CorpusScan, std::string> open_corpus_scan(const std::string& name) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  if (!file) return std::unexpected(file.error().display());
  auto table = class_table(*file);
  if (!table) return std::unexpected(table.error().display());
  std::optional<GeometryScan> scan = GeometryScan::create(*table);
  return CorpusScan{std::move(*file), std::move(*table), std::move(scan)};
}

}  // namespace quelmar::testing
