/*
 * Turns a stored link record and a fresh summary into the next record, working on a copy so that a
 * failure hands back only an error text. Equal source hashes skip the element comparison.
 * Otherwise the old baseline is compared with the new summary, the resulting change kinds decide
 * which elements get new numbers, and only then does the summary become the baseline. Both routes
 * meet at the revision counter.
 */
#include "src/linked_models/link_reconcile.hpp"

#include <limits>
#include <string_view>
#include <vector>

namespace dorvek::links {

namespace {

constexpr std::uint64_t kCounterMax = std::numeric_limits<std::uint64_t>::max();

// Whether nothing proves that the old and the new signature are one element.
bool ambiguous(const Signature& before, const Signature& after, bool shared_lineage) {
  if (!shared_lineage) return true;
  if (before.class_name != after.class_name) return true;
  if (before.birth != after.birth) return true;
  if (before.ifc_guid != after.ifc_guid) return true;
  // Birth and GUID are equal on both sides by now, so looking at the old one is enough.
  return !before.ifc_guid && !before.birth;  // and so neither side has one
}

std::map<std::int64_t, LinkChangeKind> changes_between(const Summary& before,
                                                       const Summary& after) {
  // Two absent lineages do not count as shared: without a history on both sides, every id in
  // common ends up ambiguous.
  const bool shared_lineage = before.lineage && after.lineage && *before.lineage == *after.lineage;
  std::map<std::int64_t, LinkChangeKind> changes;
  for (const auto& [id, old_signature] : before.elements) {
    const auto found = after.elements.find(id);
    if (found == after.elements.end())
      changes[id] = LinkChangeKind::Missing;
    else if (ambiguous(old_signature, found->second, shared_lineage))
      changes[id] = LinkChangeKind::Ambiguous;
    else if (old_signature.content != found->second.content)
      changes[id] = LinkChangeKind::Changed;
  }
  for (const auto& [id, signature] : after.elements)
    if (!before.elements.contains(id)) changes[id] = LinkChangeKind::Added;
  // An unchanged element has no entry, which `renumber` takes as leave to keep its number.
  return changes;
}

// Needs `record.changes` already set for this snapshot. With 30 ambiguous, identities 10:5, 20:6,
// 30:7 and a next number of 8, element 30 gets 8 and the counter becomes 9.
std::expected<void, std::string> renumber(Record& record, const Summary& snapshot) {
  // Forgetting the numbers of absent elements makes one that returns later take a new number.
  std::erase_if(record.identities,
                [&](const auto& entry) { return !snapshot.elements.contains(entry.first); });
  for (const auto& [id, signature] : snapshot.elements) {
    const auto change = record.changes.find(id);
    const bool fresh =
        change != record.changes.end() &&
        (change->second == LinkChangeKind::Added || change->second == LinkChangeKind::Ambiguous);
    if (!fresh && record.identities.contains(id)) continue;
    if (record.next_identity == kCounterMax)
      return std::unexpected(std::string("Link identity counter exhausted"));
    record.identities[id] = record.next_identity++;
  }
  return {};
}

// The views point into `text`, which must outlive them. "/a//b/" gives "/", "a", "b"; the leading
// "/" keeps an absolute path apart from a relative one.
std::vector<std::string_view> components(const std::string& text) {
  std::vector<std::string_view> out;
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) out.emplace_back("/");
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part(text.data() + start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace

bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string left = a.string();
  const std::string right = b.string();
  return components(left) == components(right);
}

std::expected<Record, std::string> reconcile_link_record(const Record& record,
                                                         const std::filesystem::path& path,
                                                         const Summary& snapshot) {
  Record next = record;
  // Revision 0 marks a record never read, so its baseline hash is not consulted.
  if (record.revision != 0 && record.baseline.source_hash == snapshot.source_hash) {
    // The same bytes: only a re-pointed link (another file, equal bytes)
    // makes a revision.
    const bool same_source = same_path_components(record.source, path);
    next.source = path;
    if (same_source) return next;
  } else {
    next.changes = record.revision == 0 ? std::map<std::int64_t, LinkChangeKind>{}
                                        : changes_between(record.baseline, snapshot);
    if (auto numbered = renumber(next, snapshot); !numbered)
      return std::unexpected(std::move(numbered.error()));
    next.baseline = snapshot;
    next.source = path;
  }
  if (next.revision == kCounterMax)
    return std::unexpected(std::string("Link revision counter exhausted"));
  ++next.revision;
  return next;
}

}  // namespace dorvek::links
