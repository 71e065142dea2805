/*
 * Finds the folder of real sample files, lists what it holds by name or by path, reads files whole
 * and loads the stream listing kept beside them. Corpus paths are all built on corpus_dir, which
 * looks the folder up again on each call and ends the process when there is no files/ folder in
 * it, so a caller gets a usable path or does not get control back. Names are sorted once in
 * corpus_files, since directory iteration promises no order, and the project and path lists
 * inherit that order.
 */
#include "quelmar/corpus/corpus.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "quelmar/base/sha256.hpp"

namespace quelmar::corpus {

namespace fs = std::filesystem;

fs::path corpus_dir() {
  const char* env = std::getenv("DORVEK_CORPUS_DIR");
  // A variable set to the empty string counts as unset and falls back to the build's folder.
  const fs::path dir = env && *env ? fs::path(env) : fs::path(DORVEK_CORPUS_DIR);
  std::error_code ec;
  // With an error code, a missing folder gives false instead of an exception, so it reaches the
  // message below.
  if (!fs::is_directory(dir / "files", ec)) {
    // A run without the real files must fail, not pass with nothing checked;
    // one message says where we looked and how to point us elsewhere.
    std::fprintf(stderr,
                 "no real-file corpus at %s: set DORVEK_CORPUS_DIR to the folder that holds "
                 "files/, MANIFEST.tsv and streams/, or put it at ../shared/corpus beside the "
                 "repository\n",
                 dir.string().c_str());
    std::exit(2);
  }
  return dir;
}

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(corpus_dir() / "files", ec))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> project_files() {
  std::vector<std::string> names = corpus_files();
  // The match is case-sensitive, and erasing keeps the sorted order of what stays.
  std::erase_if(names, [](const std::string& n) { return !n.ends_with(".rvt"); });
  return names;
}

fs::path corpus_file(std::string_view name) { return corpus_dir() / "files" / fs::path(name); }

std::vector<fs::path> corpus_paths() {
  std::vector<fs::path> paths;
  for (const std::string& name : corpus_files()) paths.push_back(corpus_file(name));
  return paths;
}

fs::path largest_project() {
  fs::path best;
  std::uintmax_t best_size = 0;
  for (const fs::path& path : corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    const std::uintmax_t size = fs::file_size(path);
    // Strictly greater, so a later file of equal size does not replace the first.
    if (size > best_size) best = path, best_size = size;
  }
  return best;
}

std::vector<fs::path> ifc_paths() {
  const char* env = std::getenv("DORVEK_IFC_DIR");
  // corpus_dir is called only when the variable is unset, so a run that names its IFC folder needs
  // no corpus.
  const fs::path dir =
      env && *env ? fs::path(env) : corpus_dir().parent_path() / "data" / "ifc" / "files";
  std::vector<fs::path> paths;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".ifc") paths.push_back(e.path());
  // A folder that cannot be opened iterates as an empty one, so it ends here as well.
  if (paths.empty()) {
    std::fprintf(stderr, "no IFC files at %s: set DORVEK_IFC_DIR to the folder that holds them\n",
                 dir.string().c_str());
    std::exit(2);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::uint8_t> read_file_bytes(const fs::path& path) {
  // A folder opens as a stream whose end lies at 2^63 - 1: only a regular
  // file's size is taken, before the buffer is allocated.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken gives nothing rather than a tail of zeros. An
  // empty file gives the same empty result as a failed read.
  if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) return {};
  return bytes;
}

std::vector<ListedStream> listed_streams(std::string_view file) {
  std::vector<ListedStream> out;
  // The listing's name keeps the file's own extension: a.rvt is listed in streams/a.rvt.tsv.
  std::ifstream in(corpus_dir() / "streams" / (std::string(file) + ".tsv"));
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream row(line);
    ListedStream s;
    std::string size;
    std::getline(row, s.path, '\t');
    std::getline(row, size, '\t');
    std::getline(row, s.sha256, '\t');
    s.size = std::stoull(size);
    out.push_back(std::move(s));
  }
  return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  const Sha256Digest digest = sha256_of(bytes);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest.size());
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // High half first: byte 0xa7 gives 10, then 7, written "a7".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string test_name(std::size_t index, std::string_view file) {
  std::string out = std::to_string(index) + "_";
  for (char c : file) {
    // Works byte by byte: index 3 with "a-b.rvt" gives "3_a_b_rvt", and a UTF-8 letter of two
    // bytes becomes two underscores.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += plain ? c : '_';
  }
  return out;
}

}  // namespace quelmar::corpus
