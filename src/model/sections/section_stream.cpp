#include "src/model/sections/section_stream.hpp"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

namespace cfb = quelmar::cfb;

std::unexpected<std::string> cfb_failure(std::string message) {
  return std::unexpected(quelmar::RvtError::cfb(std::move(message)).display());
}

// The whole stream, however long: a section kept aside is kept entire.
std::expected<std::vector<std::uint8_t>, std::string> read_whole(const cfb::CompoundFile& file,
                                                                 std::string_view stream) {
  auto reader = file.open_stream(stream);
  if (!reader) return cfb_failure(reader.error().message);
  std::vector<std::uint8_t> out;
  // A stream cannot hold more than the file does.
  out.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(reader->length(), file.bytes().size())));
  std::vector<std::uint8_t> chunk(64 * 1024);
  for (;;) {
    auto got = reader->read(chunk);
    if (!got) return std::unexpected(quelmar::RvtError::io(got.error().message).display());
    if (*got == 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  if (out.size() != reader->length()) {
    return cfb_failure(fmt::format("stream '{}' ends before its recorded length", stream));
  }
  return out;
}

std::optional<std::string> free_kept_name(const cfb::CompoundFile& file, std::string_view stream) {
  for (int n = 1; n <= kMaxKeptSections; ++n) {
    std::string name =
        n == 1 ? fmt::format("{}.kept", stream) : fmt::format("{}.kept{}", stream, n);
    if (!file.entry(name)) return name;
  }
  return std::nullopt;
}

bool same_stream(const cfb::CompoundFile& before, const cfb::CompoundFile& after,
                 const std::string& path, std::uint64_t length) {
  auto bytes = read_whole(before, path);
  return bytes && bytes->size() == length && quelmar::stream_holds(after, path, 0, *bytes);
}

// Every entry of `before` is in `after` with its kind and, for streams, its
// bytes, except the section (which holds `text` or is gone) and the kept copy
// (which holds the old section); nothing else was added.
std::optional<std::string> first_unexpected_entry(const cfb::CompoundFile& before,
                                                  const cfb::CompoundFile& after,
                                                  const SectionChange& change,
                                                  const std::optional<std::string>& kept_name,
                                                  std::span<const std::uint8_t> kept_bytes) {
  const auto section = before.entry(change.stream);
  const std::string section_path =
      section ? quelmar::joined_entry_path(*section) : std::string(change.stream);
  std::size_t expected_entries = 0;
  for (const cfb::EntryInfo& was : before.walk()) {
    const std::string path = quelmar::joined_entry_path(was);
    if (path == section_path) continue;
    ++expected_entries;
    const auto now = after.entry(path);
    if (!now || now->kind != was.kind) return path;
    if (was.kind == cfb::EntryKind::Stream &&
        (now->length != was.length || !same_stream(before, after, path, was.length))) {
      return path;
    }
  }
  if (change.text) {
    ++expected_entries;
    const auto now = after.entry(change.stream);
    const auto* text = reinterpret_cast<const std::uint8_t*>(change.text->data());
    if (!now || now->kind != cfb::EntryKind::Stream || now->length != change.text->size() ||
        !quelmar::stream_holds(after, std::string(change.stream), 0, {text, change.text->size()})) {
      return std::string(change.stream);
    }
  } else if (after.entry(change.stream)) {
    return std::string(change.stream);
  }
  if (kept_name) {
    ++expected_entries;
    const auto now = after.entry(*kept_name);
    if (!now || now->length != kept_bytes.size() ||
        !quelmar::stream_holds(after, *kept_name, 0, kept_bytes)) {
      return *kept_name;
    }
  }
  if (after.walk().size() != expected_entries) return std::string("/");  // something added
  return std::nullopt;
}

}  // namespace

std::expected<std::optional<std::vector<std::uint8_t>>, std::string> read_section_stream(
    const quelmar::RvtFile& file, std::string_view stream, std::uint64_t limit) {
  if (!file.stream_size(stream)) return std::optional<std::vector<std::uint8_t>>();
  auto bytes = file.read_stream(stream, limit);
  if (!bytes) return std::unexpected(bytes.error().display());
  return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

SectionWrite unchanged_section(const quelmar::SharedBytes& bytes) {
  return SectionWrite{bytes, false, {}};
}

std::expected<SectionWrite, std::string> write_section(const quelmar::SharedBytes& bytes,
                                                       const SectionChange& change) {
  auto source = cfb::CompoundFile::open(bytes);
  if (!source) return cfb_failure(source.error().message);
  const auto existing = source->entry(change.stream);
  if (existing && existing->kind != cfb::EntryKind::Stream) {
    return cfb_failure(fmt::format("'{}' is a storage, not a section stream", change.stream));
  }
  if (!existing && !change.text) return unchanged_section(bytes);

  auto writer = cfb::CompoundFileWriter::from_existing(*source);
  SectionWrite out;
  std::optional<std::string> kept_name;
  std::vector<std::uint8_t> kept_bytes;
  if (existing) {
    auto old = read_whole(*source, change.stream);
    if (!old) return std::unexpected(std::move(old.error()));
    if (old->size() > change.limit || !change.accepts(*old)) {
      kept_name = free_kept_name(*source, change.stream);
      if (!kept_name) {
        return cfb_failure(
            fmt::format("no free name to keep the unreadable section '{}' aside", change.stream));
      }
      kept_bytes = std::move(*old);
      if (auto done = writer.write_stream(*kept_name, kept_bytes); !done) {
        return cfb_failure(done.error().message);
      }
      out.notices.push_back(tr_format(
          "Раздел {0} не удалось прочитать; его прежнее содержимое сохранено в файле как {1}.",
          change.stream, *kept_name));
    }
  }
  if (change.text) {
    const auto* text = reinterpret_cast<const std::uint8_t*>(change.text->data());
    if (auto done = writer.write_stream(change.stream, {text, change.text->size()}); !done) {
      return cfb_failure(done.error().message);
    }
  } else if (auto done = writer.remove(change.stream); !done) {
    return cfb_failure(done.error().message);
  }

  auto finished = writer.finish();
  if (!finished) return cfb_failure(fmt::format("flush: {}", finished.error().message));
  quelmar::SharedBytes written(std::move(*finished));
  auto reopened = cfb::CompoundFile::open(written);
  if (!reopened) return cfb_failure(reopened.error().message);
  if (auto bad = first_unexpected_entry(*source, *reopened, change, kept_name, kept_bytes)) {
    return std::unexpected(
        quelmar::RvtError::malformed(fmt::format("rewritten file does not read back: {}", *bad))
            .display());
  }
  out.bytes = std::move(written);
  out.changed = true;
  return out;
}

}  // namespace dorvek
