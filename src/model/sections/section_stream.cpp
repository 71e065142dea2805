/*
 * Reads and rewrites root streams of a compound file without losing content that cannot be
 * interpreted. A write first plans its changes against the source, then copies unacceptable old
 * contents to free names, and only then sets or removes the sections in a writer built from the
 * source. The finished bytes are reopened and compared with the source and the recorded outcomes
 * before they are returned. A failure at any step returns an error text and no bytes, and the
 * source buffer stays as it was.
 */
#include "src/model/sections/section_stream.hpp"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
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
  // Read in 64 KiB pieces until a read returns zero bytes, since a single read may deliver less
  // than the whole stream.
  std::vector<std::uint8_t> chunk(64 * 1024);
  for (;;) {
    auto got = reader->read(chunk);
    if (!got) return std::unexpected(quelmar::RvtError::io(got.error().message).display());
    if (*got == 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  // A short stream is an error here, because otherwise a truncated copy would be kept aside as if
  // it were the entire section.
  if (out.size() != reader->length()) {
    return cfb_failure(fmt::format("stream '{}' ends before its recorded length", stream));
  }
  return out;
}

// Tries X.kept, then X.kept2 up to X.kept99, and takes the first name with no entry of any kind in
// the source. With X.kept present the result is X.kept2, so earlier copies are not overwritten.
// Returns nothing when the names run out, which makes the write fail.
std::optional<std::string> free_kept_name(const cfb::CompoundFile& file, std::string_view stream) {
  for (int n = 1; n <= kMaxKeptSections; ++n) {
    std::string name =
        n == 1 ? fmt::format("{}.kept", stream) : fmt::format("{}.kept{}", stream, n);
    if (!file.entry(name)) return name;
  }
  return std::nullopt;
}

// A source stream that cannot be read in full counts as different, so the comparison fails instead
// of passing unproven.
bool same_stream(const cfb::CompoundFile& before, const cfb::CompoundFile& after,
                 const std::string& path, std::uint64_t length) {
  auto bytes = read_whole(before, path);
  return bytes && bytes->size() == length && quelmar::stream_holds(after, path, 0, *bytes);
}

// A view into the string, not a copy: the string must outlive the span and stay unmodified.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Root streams a write sets (to these bytes) or removes (nothing), by path.
using StreamOutcomes = std::map<std::string, std::optional<std::span<const std::uint8_t>>>;

// Every entry of `before` is in `after` with its kind and, for streams, its
// bytes, except the streams in `outcomes`, which hold their bytes or are
// gone; nothing else was added.
std::optional<std::string> first_unexpected_entry(const cfb::CompoundFile& before,
                                                  const cfb::CompoundFile& after,
                                                  const StreamOutcomes& outcomes) {
  // Counts what `after` should hold, storages included. With 6 entries before, one section
  // replaced and its old bytes kept aside, that is 5 untouched plus 2 outcomes, so 7.
  std::size_t expected_entries = 0;
  for (const cfb::EntryInfo& was : before.walk()) {
    const std::string path = quelmar::joined_entry_path(was);
    // The lookup is by exact spelling, so outcome keys must be written the way joined_entry_path
    // gives them.
    if (outcomes.contains(path)) continue;
    ++expected_entries;
    const auto now = after.entry(path);
    if (!now || now->kind != was.kind) return path;
    if (was.kind == cfb::EntryKind::Stream &&
        (now->length != was.length || !same_stream(before, after, path, was.length))) {
      return path;
    }
  }
  for (const auto& [path, bytes] : outcomes) {
    const auto now = after.entry(path);
    if (!bytes) {
      if (now) return path;
      continue;
    }
    ++expected_entries;
    if (!now || now->kind != cfb::EntryKind::Stream || now->length != bytes->size() ||
        !quelmar::stream_holds(after, path, 0, *bytes)) {
      return path;
    }
  }
  // Every expected entry has been found by now, so a different count can only come from entries
  // nobody asked for.
  if (after.walk().size() != expected_entries) return std::string("/");  // something added
  return std::nullopt;
}

// What one change does to the document.
struct PlannedChange {
  // Points into the caller's span, which must stay alive for the whole write. kept_bytes is owned
  // here because the outcomes refer to it until the read-back is done.
  const SectionChange* change = nullptr;
  std::string path{};  // as the document spells it when the stream exists
  std::optional<std::string> kept_name{};
  std::vector<std::uint8_t> kept_bytes{};
};

}  // namespace

std::expected<std::optional<std::vector<std::uint8_t>>, std::string> read_section_stream(
    const quelmar::RvtFile& file, std::string_view stream, std::uint64_t limit) {
  // An absent stream is a success holding nothing, which lets callers tell a missing section from
  // an unreadable one.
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
  return write_sections(bytes, {&change, 1});
}

std::expected<SectionWrite, std::string> write_sections(const quelmar::SharedBytes& bytes,
                                                        std::span<const SectionChange> changes) {
  auto source = cfb::CompoundFile::open(bytes);
  if (!source) return cfb_failure(source.error().message);
  std::vector<PlannedChange> planned;
  for (const SectionChange& change : changes) {
    const auto existing = source->entry(change.stream);
    if (existing && existing->kind != cfb::EntryKind::Stream) {
      return cfb_failure(fmt::format("'{}' is a storage, not a section stream", change.stream));
    }
    // Skipped before the duplicate check and before the writer, which is then never asked to
    // remove a missing entry.
    if (!existing && !change.text) continue;  // removing what is not there
    PlannedChange p;
    p.change = &change;
    p.path = existing ? quelmar::joined_entry_path(*existing) : std::string(change.stream);
    for (const PlannedChange& earlier : planned) {
      // Compares resolved paths, so two spellings that find the same existing entry also count as
      // one stream.
      QUELMAR_CHECK(earlier.path != p.path, "one section stream changed twice in one write");
    }
    planned.push_back(std::move(p));
  }
  // Returns the source's own buffer and avoids a rebuild that would change nothing.
  if (planned.empty()) return unchanged_section(bytes);

  auto writer = cfb::CompoundFileWriter::from_existing(*source);
  SectionWrite out;
  // Old contents are settled for all changes before the loop below replaces or removes anything.
  for (PlannedChange& p : planned) {
    if (!source->entry(p.path)) continue;
    auto old = read_whole(*source, p.path);
    if (!old) return std::unexpected(std::move(old.error()));
    // The size is tested first, so an oversized section never reaches its acceptor: with a limit
    // of 16, 17 bytes are kept aside unparsed. `accepts` must be set for any stream that may exist
    // within its limit.
    if (old->size() <= p.change->limit && p.change->accepts(*old)) continue;
    p.kept_name = free_kept_name(*source, p.path);
    if (!p.kept_name) {
      return cfb_failure(
          fmt::format("no free name to keep the unreadable section '{}' aside", p.path));
    }
    p.kept_bytes = std::move(*old);
    if (auto done = writer.write_stream(*p.kept_name, p.kept_bytes); !done) {
      return cfb_failure(done.error().message);
    }
    out.notices.push_back(tr_format(
        "Раздел {0} не удалось прочитать; его прежнее содержимое сохранено в файле как {1}.",
        p.path, *p.kept_name));
  }
  StreamOutcomes outcomes;
  // The spans stored below point into `planned` and the callers' texts, so neither may be changed
  // until the read-back has finished.
  for (const PlannedChange& p : planned) {
    if (p.kept_name) outcomes[*p.kept_name] = p.kept_bytes;
    if (p.change->text) {
      const auto text = bytes_of(*p.change->text);
      if (auto done = writer.write_stream(p.path, text); !done) {
        return cfb_failure(done.error().message);
      }
      outcomes[p.path] = text;
    } else {
      if (auto done = writer.remove(p.path); !done) return cfb_failure(done.error().message);
      outcomes[p.path] = std::nullopt;
    }
  }

  auto finished = writer.finish();
  if (!finished) return cfb_failure(fmt::format("flush: {}", finished.error().message));
  quelmar::SharedBytes written(std::move(*finished));
  // Opens the new bytes from scratch, so the check covers what a later reader will find and not
  // the writer's own state.
  auto reopened = cfb::CompoundFile::open(written);
  if (!reopened) return cfb_failure(reopened.error().message);
  if (auto bad = first_unexpected_entry(*source, *reopened, outcomes)) {
    return std::unexpected(
        quelmar::RvtError::malformed(fmt::format("rewritten file does not read back: {}", *bad))
            .display());
  }
  out.bytes = std::move(written);
  out.changed = true;
  return out;
}

}  // namespace dorvek
