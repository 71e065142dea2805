// Laying a tree of storages and streams out as an MS-CFB document.

#include "quelmar/cfb/compound_file_writer.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/cfb/document.hpp"
#include "quelmar/cfb/names.hpp"

namespace quelmar::cfb {

using namespace detail;

struct CompoundFileWriter::Node {
  std::u16string name;
  EntryKind kind = EntryKind::Stream;
  EntryMetadata metadata;
  // Stream contents: either owned bytes, or `length` bytes still in the
  // source document at `source_path`.
  std::vector<std::uint8_t> data;
  bool from_source = false;
  std::string source_path;
  std::uint64_t length = 0;
  std::map<std::u16string, std::unique_ptr<Node>, UpperLess> children;  // by upper-cased name

  Node* child(std::u16string_view name) const {
    auto it = children.find(to_upper(name));
    return it == children.end() ? nullptr : it->second.get();
  }
};

namespace {

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

CompoundFileWriter::CompoundFileWriter(std::uint16_t major_version)
    : major_version_(major_version), root_(std::make_unique<Node>()) {
  QUELMAR_CHECK(major_version == 3 || major_version == 4, "MS-CFB has versions 3 and 4 only");
  root_->name = u"Root Entry";
  root_->kind = EntryKind::Root;
}

CompoundFileWriter::CompoundFileWriter(CompoundFileWriter&&) noexcept = default;
CompoundFileWriter& CompoundFileWriter::operator=(CompoundFileWriter&&) noexcept = default;
CompoundFileWriter::~CompoundFileWriter() = default;

CompoundFileWriter CompoundFileWriter::from_existing(const CompoundFile& source) {
  return from_existing(source, source.major_version());
}

CompoundFileWriter CompoundFileWriter::from_existing(const CompoundFile& source,
                                                     std::uint16_t major_version) {
  CompoundFileWriter writer(major_version);
  writer.source_ = source;
  writer.root_->metadata = source.metadata("/").value_or(EntryMetadata{});
  // walk() lists parents before children, so each parent exists already.
  std::vector<std::pair<std::vector<std::string>, Node*>> storages = {{{}, writer.root_.get()}};
  for (const EntryInfo& info : source.walk()) {
    if (info.kind == EntryKind::Root) continue;
    std::string path;
    for (const auto& name : info.path) path += "/" + name;
    Node* parent = writer.root_.get();
    for (std::size_t i = 0; i + 1 < info.path.size(); ++i)
      parent = parent->child(to_utf16(info.path[i]).value_or(u""));
    QUELMAR_CHECK(parent != nullptr, "walk lists a storage before its entries");
    auto node = std::make_unique<Node>();
    node->name = to_utf16(info.path.back()).value_or(u"");
    node->kind = info.kind;
    node->metadata = source.metadata(path).value_or(EntryMetadata{});
    if (info.kind == EntryKind::Stream) {
      node->from_source = true;
      node->source_path = path;
      node->length = info.length;
    }
    auto key = to_upper(node->name);
    parent->children.emplace(std::move(key), std::move(node));  // a duplicate name keeps the first
  }
  return writer;
}

std::uint16_t CompoundFileWriter::major_version() const { return major_version_; }

std::uint64_t CompoundFileWriter::max_stream_bytes(std::uint16_t major_version) {
  return major_version == 3 ? 0x80000000ULL : (1ULL << 40);
}

// One new entry under an existing storage; storages and streams differ only
// in their kind (and in the word the refusal of a bad path uses).
std::expected<void, CfbError> CompoundFileWriter::create_entry(std::string_view path,
                                                               EntryKind kind) {
  auto names = split_path(path);
  if (!names || names->empty())
    return fault("Invalid {} path '{}'", kind == EntryKind::Stream ? "stream" : "storage", path);
  Node* parent = root_.get();
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    parent = parent->child((*names)[i]);
    if (parent == nullptr || parent->kind == EntryKind::Stream)
      return fault("No storage holds the path '{}'", path);
  }
  const auto& name = names->back();
  if (!is_valid_name(name)) return fault("Invalid entry name in path '{}'", path);
  if (parent->child(name) != nullptr) return fault("An entry already exists at '{}'", path);
  auto node = std::make_unique<Node>();
  node->name = name;
  node->kind = kind;
  parent->children.emplace(to_upper(name), std::move(node));
  return {};
}

std::expected<void, CfbError> CompoundFileWriter::create_storage(std::string_view path) {
  return create_entry(path, EntryKind::Storage);
}

std::expected<void, CfbError> CompoundFileWriter::create_storages(std::string_view path) {
  auto names = split_path(path);
  if (!names) return fault("Invalid storage path '{}'", path);
  for (const auto& name : *names)
    if (!is_valid_name(name)) return fault("Invalid entry name in path '{}'", path);
  // Check the whole path first, so that a refusal creates nothing.
  Node* at = root_.get();
  for (const auto& name : *names) {
    at = at->child(name);
    if (at == nullptr) break;
    if (at->kind == EntryKind::Stream) return fault("A stream is in the way of storage '{}'", path);
  }
  at = root_.get();
  for (const auto& name : *names) {
    Node* next = at->child(name);
    if (next == nullptr) {
      auto node = std::make_unique<Node>();
      node->name = name;
      node->kind = EntryKind::Storage;
      next = node.get();
      at->children.emplace(to_upper(name), std::move(node));
    }
    at = next;
  }
  return {};
}

std::expected<void, CfbError> CompoundFileWriter::create_stream(std::string_view path) {
  return create_entry(path, EntryKind::Stream);
}

std::expected<void, CfbError> CompoundFileWriter::write_stream(
    std::string_view path, std::span<const std::uint8_t> contents) {
  if (contents.size() > max_stream_bytes(major_version_))
    return fault("Stream '{}' of {} bytes is larger than version {} allows", path, contents.size(),
                 major_version_);
  auto names = split_path(path);
  if (!names || names->empty()) return fault("Invalid stream path '{}'", path);
  if (entry(path).has_value()) {
    auto node = find_stream(path);
    if (!node) return std::unexpected(node.error());
    (*node)->data.assign(contents.begin(), contents.end());
    (*node)->from_source = false;
    (*node)->source_path.clear();
    (*node)->length = contents.size();
    return {};
  }
  std::string parent_path;
  for (std::size_t i = 0; i + 1 < names->size(); ++i) parent_path += "/" + to_utf8((*names)[i]);
  // Validate before creating anything.
  if (!is_valid_name(names->back())) return fault("Invalid entry name in path '{}'", path);
  if (auto r = create_storages(parent_path); !r) return r;
  if (auto r = create_stream(path); !r) return r;
  auto node = find_stream(path);
  QUELMAR_CHECK(node.has_value(), "a stream just created is found");
  (*node)->data.assign(contents.begin(), contents.end());
  (*node)->length = contents.size();
  return {};
}

std::expected<CompoundFileWriter::Node*, CfbError> CompoundFileWriter::find_stream(
    std::string_view path) {
  auto names = split_path(path);
  if (!names) return fault("Invalid stream path '{}'", path);
  Node* at = root_.get();
  for (const auto& name : *names) {
    at = at->kind == EntryKind::Stream ? nullptr : at->child(name);
    if (at == nullptr) return fault("No entry at path '{}'", path);
  }
  if (at->kind != EntryKind::Stream) return fault("Entry at path '{}' is not a stream", path);
  return at;
}

// Brings the first `keep` bytes of a source stream into the node.
std::expected<void, CfbError> CompoundFileWriter::materialize(Node& node,
                                                              std::uint64_t keep) const {
  if (!node.from_source) return {};
  keep = std::min(keep, node.length);
  auto reader = source_->open_stream(node.source_path);
  if (!reader) return std::unexpected(reader.error());
  std::vector<std::uint8_t> data(keep);
  std::size_t done = 0;
  while (done < keep) {
    auto n = reader->read(std::span(data).subspan(done));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return fault("Stream '{}' ended early in the source document", node.source_path);
    done += *n;
  }
  node.data = std::move(data);
  node.from_source = false;
  node.source_path.clear();
  return {};
}

std::expected<void, CfbError> CompoundFileWriter::set_length(std::string_view path,
                                                             std::uint64_t length) {
  auto node = find_stream(path);
  if (!node) return std::unexpected(node.error());
  if (length > max_stream_bytes(major_version_))
    return fault("Stream '{}' of {} bytes is larger than version {} allows", path, length,
                 major_version_);
  if (auto r = materialize(**node, length); !r) return r;
  (*node)->data.resize(length);
  (*node)->length = length;
  return {};
}

std::expected<void, CfbError> CompoundFileWriter::write(std::string_view path, std::uint64_t offset,
                                                        std::span<const std::uint8_t> bytes) {
  auto node = find_stream(path);
  if (!node) return std::unexpected(node.error());
  const std::uint64_t limit = max_stream_bytes(major_version_);
  if (offset > limit || bytes.size() > limit - offset)
    return fault("Writing {} bytes at {} makes stream '{}' larger than version {} allows",
                 bytes.size(), offset, path, major_version_);
  if (auto r = materialize(**node, UINT64_MAX); !r) return r;
  Node& n = **node;
  const std::uint64_t end = offset + bytes.size();
  if (end > n.data.size()) n.data.resize(end);
  if (!bytes.empty()) std::memcpy(n.data.data() + offset, bytes.data(), bytes.size());
  n.length = n.data.size();
  return {};
}

std::expected<void, CfbError> CompoundFileWriter::remove(std::string_view path) {
  auto names = split_path(path);
  if (!names || names->empty()) return fault("Invalid path '{}' to remove", path);
  Node* parent = root_.get();
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    parent = parent->kind == EntryKind::Stream ? nullptr : parent->child((*names)[i]);
    if (parent == nullptr) return fault("No entry at path '{}'", path);
  }
  if (parent->kind == EntryKind::Stream) return fault("No entry at path '{}'", path);
  auto it = parent->children.find(to_upper(names->back()));
  if (it == parent->children.end()) return fault("No entry at path '{}'", path);
  parent->children.erase(it);
  return {};
}

namespace {
template <class NodeT>
NodeT* find_node(NodeT* root, std::string_view path) {
  auto names = split_path(path);
  if (!names) return nullptr;
  NodeT* at = root;
  for (const auto& name : *names) {
    if (at->kind == EntryKind::Stream) return nullptr;
    at = at->child(name);
    if (at == nullptr) return nullptr;
  }
  return at;
}
}  // namespace

std::expected<void, CfbError> CompoundFileWriter::set_metadata(std::string_view path,
                                                               const EntryMetadata& metadata) {
  Node* node = find_node(root_.get(), path);
  if (node == nullptr) return fault("No entry at path '{}'", path);
  node->metadata = metadata;
  return {};
}

std::optional<EntryInfo> CompoundFileWriter::entry(std::string_view path) const {
  const auto names = split_path(path);
  if (!names) return std::nullopt;
  EntryInfo info;
  const Node* at = root_.get();
  for (const auto& name : *names) {
    at = at->kind == EntryKind::Stream ? nullptr : at->child(name);
    if (at == nullptr) return std::nullopt;
    info.path.push_back(to_utf8(at->name));  // the name as stored, not as the caller spelled it
  }
  info.kind = at->kind;
  info.length = at->kind == EntryKind::Stream ? at->length : 0;
  return info;
}

std::optional<EntryMetadata> CompoundFileWriter::metadata(std::string_view path) const {
  const Node* node = find_node(static_cast<const Node*>(root_.get()), path);
  if (node == nullptr) return std::nullopt;
  return node->metadata;
}

namespace {

struct Placed {
  const void* node = nullptr;
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  std::uint8_t color = 1;  // black
  std::uint32_t start = kEndOfChain;
  std::uint64_t size = 0;
};

// Links sorted siblings ids[lo, hi) as a balanced binary tree and returns its
// root. Middle-split trees have their empty links on the last two levels
// only, so colouring the deepest level red (when it is not full) makes every
// path from the root hold the same number of black entries.
std::uint32_t link_balanced(std::vector<Placed>& placed, const std::vector<std::uint32_t>& ids,
                            std::size_t lo, std::size_t hi, int depth, int red_depth) {
  if (lo >= hi) return kNoStream;
  const std::size_t mid = lo + (hi - lo) / 2;
  const std::uint32_t id = ids[mid];
  placed[id].left = link_balanced(placed, ids, lo, mid, depth + 1, red_depth);
  placed[id].right = link_balanced(placed, ids, mid + 1, hi, depth + 1, red_depth);
  placed[id].color = depth == red_depth ? 0 : 1;
  return id;
}

int tree_height(std::size_t n) {
  int h = 0;
  while (n > 0) {
    n /= 2;
    ++h;
  }
  return h;  // floor(log2 n) + 1
}

}  // namespace

std::expected<std::vector<std::uint8_t>, CfbError> CompoundFileWriter::finish() const {
  const std::uint32_t shift = major_version_ == 3 ? 9 : 12;
  const std::uint64_t ss = 1ULL << shift;
  const std::uint64_t per_fat = ss / 4;

  // Directory ids in preorder, the root first.
  std::vector<const Node*> nodes;
  std::vector<Placed> placed;
  nodes.push_back(root_.get());
  placed.push_back({root_.get()});
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node* node = nodes[i];
    if (node->kind == EntryKind::Stream || node->children.empty()) continue;
    std::vector<std::uint32_t> ids;
    for (const auto& [key, child] : node->children) {
      ids.push_back(static_cast<std::uint32_t>(nodes.size()));
      nodes.push_back(child.get());
      placed.push_back({child.get()});
    }
    const int height = tree_height(ids.size());
    const bool full = ids.size() + 1 == (std::size_t{1} << height);
    placed[i].child = link_balanced(placed, ids, 0, ids.size(), 0, full ? -1 : height - 1);
  }
  if (nodes.size() > kMaxRegSid)
    return fault("Too many entries ({}) for one document", nodes.size());

  // Sector plan: [FAT][DIFAT][mini FAT][directory][mini stream][streams...].
  std::uint64_t mini_sectors = 0;
  std::uint64_t stream_sectors = 0;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Node* n = nodes[i];
    if (n->kind != EntryKind::Stream || n->length == 0) continue;
    // A stream still in the source lies in the source's bytes: a recorded
    // length beyond them cannot be read, and is refused before the output
    // is allocated for it.
    if (n->from_source && n->length > source_->bytes().size())
      return fault("Stream '{}' ended early in the source document", n->source_path);
    placed[i].size = n->length;
    if (n->length < kMiniStreamCutoff) {
      placed[i].start = static_cast<std::uint32_t>(mini_sectors);
      mini_sectors += ceil_div(n->length, kMiniSectorBytes);
    } else {
      placed[i].start = static_cast<std::uint32_t>(stream_sectors);  // relative for now
      stream_sectors += ceil_div(n->length, ss);
    }
  }
  const std::uint64_t mini_stream_bytes = mini_sectors * kMiniSectorBytes;
  const std::uint64_t mini_stream_secs = ceil_div(mini_stream_bytes, ss);
  const std::uint64_t minifat_secs = ceil_div(mini_sectors * 4, ss);
  const std::uint64_t dir_secs = ceil_div(nodes.size() * kDirEntryBytes, ss);
  const std::uint64_t data_secs = minifat_secs + dir_secs + mini_stream_secs + stream_sectors;
  std::uint64_t fat_secs = 0, difat_secs = 0;
  while (true) {
    const std::uint64_t total = data_secs + fat_secs + difat_secs;
    const std::uint64_t f = ceil_div(total, per_fat);
    const std::uint64_t d =
        f > kHeaderDifatEntries ? ceil_div(f - kHeaderDifatEntries, per_fat - 1) : 0;
    if (f == fat_secs && d == difat_secs) break;
    fat_secs = std::max(fat_secs, f);
    difat_secs = std::max(difat_secs, d);
  }
  const std::uint64_t total_secs = data_secs + fat_secs + difat_secs;
  const std::uint64_t file_bytes = (total_secs + 1) * ss;
  const std::uint64_t max_bytes = major_version_ == 3 ? kMaxFileBytesV3 : kMaxFileBytesV4;
  if (total_secs > kMaxRegSect || file_bytes > max_bytes)
    return fault("Document of {} bytes is larger than version {} allows", file_bytes,
                 major_version_);

  const std::uint64_t fat_start = 0;
  const std::uint64_t difat_start = fat_start + fat_secs;
  const std::uint64_t minifat_start = difat_start + difat_secs;
  const std::uint64_t dir_start = minifat_start + minifat_secs;
  const std::uint64_t mini_stream_start = dir_start + dir_secs;
  const std::uint64_t streams_start = mini_stream_start + mini_stream_secs;

  std::vector<std::uint8_t> out(file_bytes, 0);
  std::uint8_t* base = out.data();
  auto sector_at = [&](std::uint64_t s) { return base + (s + 1) * ss; };

  // FAT: every chain is a run of consecutive sectors.
  std::vector<std::uint32_t> fat(fat_secs * per_fat, kFreeSect);
  auto chain = [](std::vector<std::uint32_t>& table, std::uint64_t first, std::uint64_t count) {
    for (std::uint64_t k = 0; k < count; ++k)
      table[first + k] = k + 1 < count ? static_cast<std::uint32_t>(first + k + 1) : kEndOfChain;
  };
  for (std::uint64_t k = 0; k < fat_secs; ++k) fat[fat_start + k] = kFatSect;
  for (std::uint64_t k = 0; k < difat_secs; ++k) fat[difat_start + k] = kDifSect;
  chain(fat, minifat_start, minifat_secs);
  chain(fat, dir_start, dir_secs);
  chain(fat, mini_stream_start, mini_stream_secs);
  std::vector<std::uint32_t> minifat(minifat_secs * per_fat, kFreeSect);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Node* n = nodes[i];
    if (n->kind != EntryKind::Stream || n->length == 0) continue;
    if (n->length < kMiniStreamCutoff) {
      chain(minifat, placed[i].start, ceil_div(n->length, kMiniSectorBytes));
    } else {
      placed[i].start = static_cast<std::uint32_t>(streams_start + placed[i].start);
      chain(fat, placed[i].start, ceil_div(n->length, ss));
    }
  }
  for (std::uint64_t k = 0; k < fat.size(); ++k)
    store_u32le(sector_at(fat_start) + 4 * k, fat[k]);  // FAT sectors are consecutive
  for (std::uint64_t k = 0; k < minifat.size(); ++k)
    store_u32le(sector_at(minifat_start) + 4 * k, minifat[k]);

  // DIFAT: the first 109 FAT sector locations in the header, the rest in
  // DIFAT sectors of per_fat - 1 locations and a next pointer each.
  std::uint8_t* h = base;
  for (std::size_t k = 0; k < kHeaderDifatEntries; ++k)
    store_u32le(h + 76 + 4 * k,
                k < fat_secs ? static_cast<std::uint32_t>(fat_start + k) : kFreeSect);
  for (std::uint64_t d = 0; d < difat_secs; ++d) {
    std::uint8_t* p = sector_at(difat_start + d);
    for (std::uint64_t k = 0; k + 1 < per_fat; ++k) {
      const std::uint64_t fat_index = kHeaderDifatEntries + d * (per_fat - 1) + k;
      store_u32le(p + 4 * k, fat_index < fat_secs
                                 ? static_cast<std::uint32_t>(fat_start + fat_index)
                                 : kFreeSect);
    }
    store_u32le(p + 4 * (per_fat - 1),
                d + 1 < difat_secs ? static_cast<std::uint32_t>(difat_start + d + 1) : kEndOfChain);
  }

  // Header.
  std::memcpy(h, kSignature.data(), kSignature.size());
  store_u16le(h + 24, 0x003E);
  store_u16le(h + 26, major_version_);
  store_u16le(h + 28, 0xFFFE);
  store_u16le(h + 30, static_cast<std::uint16_t>(shift));
  store_u16le(h + 32, 6);
  store_u32le(h + 40, major_version_ == 3 ? 0 : static_cast<std::uint32_t>(dir_secs));
  store_u32le(h + 44, static_cast<std::uint32_t>(fat_secs));
  store_u32le(h + 48, static_cast<std::uint32_t>(dir_start));
  store_u32le(h + 56, kMiniStreamCutoff);
  store_u32le(h + 60, minifat_secs ? static_cast<std::uint32_t>(minifat_start) : kEndOfChain);
  store_u32le(h + 64, static_cast<std::uint32_t>(minifat_secs));
  store_u32le(h + 68, difat_secs ? static_cast<std::uint32_t>(difat_start) : kEndOfChain);
  store_u32le(h + 72, static_cast<std::uint32_t>(difat_secs));

  // Directory.
  placed[0].start = mini_stream_secs ? static_cast<std::uint32_t>(mini_stream_start) : kEndOfChain;
  placed[0].size = mini_stream_bytes;
  const std::uint64_t per_dir = ss / kDirEntryBytes;
  for (std::uint64_t i = 0; i < dir_secs * per_dir; ++i) {
    std::uint8_t* p = sector_at(dir_start) + i * kDirEntryBytes;
    if (i >= nodes.size()) {
      store_u32le(p + 68, kNoStream);
      store_u32le(p + 72, kNoStream);
      store_u32le(p + 76, kNoStream);
      continue;
    }
    const Node* n = nodes[i];
    const Placed& pl = placed[i];
    for (std::size_t k = 0; k < n->name.size(); ++k) store_u16le(p + 2 * k, n->name[k]);
    store_u16le(p + 64, static_cast<std::uint16_t>((n->name.size() + 1) * 2));
    p[66] = n->kind == EntryKind::Root      ? kTypeRoot
            : n->kind == EntryKind::Storage ? kTypeStorage
                                            : kTypeStream;
    p[67] = pl.color;
    store_u32le(p + 68, pl.left);
    store_u32le(p + 72, pl.right);
    store_u32le(p + 76, pl.child);
    std::memcpy(p + 80, n->metadata.clsid.data(), 16);
    store_u32le(p + 96, n->metadata.state_bits);
    store_u64le(p + 100, n->metadata.creation_time);
    store_u64le(p + 108, n->metadata.modified_time);
    store_u32le(p + 116, n->kind == EntryKind::Storage ? 0 : pl.start);
    store_u64le(p + 120, pl.size);
  }

  // Stream contents.
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Node* n = nodes[i];
    if (n->kind != EntryKind::Stream || n->length == 0) continue;
    const bool mini = n->length < kMiniStreamCutoff;
    // Both placements are contiguous in the output: the mini stream's
    // sectors are consecutive, and so are a regular stream's.
    std::uint8_t* dest =
        mini ? sector_at(mini_stream_start) + std::uint64_t{placed[i].start} * kMiniSectorBytes
             : sector_at(placed[i].start);
    if (!n->from_source) {
      std::memcpy(dest, n->data.data(), n->length);
      continue;
    }
    auto reader = source_->open_stream(n->source_path);
    if (!reader) return std::unexpected(reader.error());
    std::uint64_t done = 0;
    while (done < n->length) {
      auto got = reader->read(std::span(dest + done, n->length - done));
      if (!got) return std::unexpected(got.error());
      if (*got == 0) return fault("Stream '{}' ended early in the source document", n->source_path);
      done += *got;
    }
  }
  return out;
}

}  // namespace quelmar::cfb
