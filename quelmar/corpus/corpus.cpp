#include "quelmar/corpus/corpus.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quelmar::corpus {

namespace fs = std::filesystem;

fs::path corpus_dir() {
  if (const char* env = std::getenv("DORVEK_CORPUS_DIR"); env && *env) return env;
  return DORVEK_CORPUS_DIR;
}

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(corpus_dir() / "files", ec))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path corpus_file(std::string_view name) { return corpus_dir() / "files" / fs::path(name); }

std::vector<std::uint8_t> read_file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const auto size = static_cast<std::size_t>(in.tellg());
  std::vector<std::uint8_t> bytes(size);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) return {};
  return bytes;
}

std::vector<ListedStream> listed_streams(std::string_view file) {
  std::vector<ListedStream> out;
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
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * len);
  for (unsigned i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string test_name(std::size_t index, std::string_view file) {
  std::string out = std::to_string(index) + "_";
  for (char c : file) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += plain ? c : '_';
  }
  return out;
}

}  // namespace quelmar::corpus
