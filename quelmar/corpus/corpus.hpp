#pragma once

// The real Revit files the tests and benchmarks read: files/<name>, and
// streams/<name>.tsv with every stream's path, size and SHA-256 as an
// independent compound-file reader listed them.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar::corpus {

// DORVEK_CORPUS_DIR from the environment when set, else the build's setting
// (../shared/corpus beside the repository unless configured otherwise). A
// program that asks for the corpus where there is none ends with exit code 2
// and a message naming the folder it looked in.
std::filesystem::path corpus_dir();
// The file names under files/, sorted byte-wise.
std::vector<std::string> corpus_files();
// Those of them that are projects (.rvt), in the same order.
std::vector<std::string> project_files();
std::filesystem::path corpus_file(std::string_view name);
// The same files as whole paths, in the same order.
std::vector<std::filesystem::path> corpus_paths();
// The largest project (.rvt) by file size, the one the benchmarks measure;
// the first in byte-wise order among equals, empty when there is none.
std::filesystem::path largest_project();

// The real IFC files: DORVEK_IFC_DIR when set, else data/ifc/files beside
// the corpus folder (../shared/data/ifc/files), sorted byte-wise. A program
// that asks for them where there are none ends with exit code 2.
std::vector<std::filesystem::path> ifc_paths();

// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

struct ListedStream {
  std::string path;  // "/"-separated, no leading "/"
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
};
// The independent listing of one corpus file, in its (byte-wise) order.
std::vector<ListedStream> listed_streams(std::string_view file);

std::string sha256_hex(std::span<const std::uint8_t> bytes);

// A GoogleTest parameter name for the index-th file (letters, digits, '_');
// the index keeps names that differ only in punctuation apart.
std::string test_name(std::size_t index, std::string_view file);

}  // namespace quelmar::corpus
