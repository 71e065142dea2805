// The three link tools an agent calls on the window's links, and the box of
// a linked element that a review issue is anchored to.

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/review_issues/anchor.hpp"

namespace dorvek::links {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

using quelmar::kMetresPerFoot;

JsonValue text_or_null(const std::optional<std::string>& text) {
  return text ? JsonValue(*text) : JsonValue(nullptr);
}

// Lists every link, loaded or not, so that a caller can follow a refresh by polling. Unknown
// values are written as null and not left out, so the entries all have the same members.
JsonValue list_links(const LiveLinks& links) {
  JsonArray entries;
  for (const auto& [id, link] : links.links) {
    JsonObject entry;
    // Null means that no element list is held, which differs from 0, a model that was read and has
    // no elements.
    entry.insert("element_count", link.elements ? JsonValue(std::uint64_t{link.elements->size()})
                                                : JsonValue(nullptr));
    entry.insert("error", text_or_null(link.error));
    entry.insert("link_id", JsonValue(id));
    entry.insert("loaded", JsonValue(link.elements.has_value()));
    entry.insert("loading", JsonValue(link.loading()));
    const auto progress = link.progress();
    entry.insert("progress", progress ? JsonValue(unsigned{*progress}) : JsonValue(nullptr));
    entry.insert("revision", JsonValue(link.revision));
    entry.insert("source_model", JsonValue(link.record.source.filename().string()));
    entry.insert("source_path", JsonValue(link.record.source.string()));
    entry.insert("source_sha256", link.record.baseline.source_hash.empty()
                                      ? JsonValue(nullptr)
                                      : JsonValue(link.record.baseline.source_hash));
    entries.push_back(JsonValue(std::move(entry)));
  }
  JsonObject out;
  out.insert("coordinates", JsonValue("internal_project_metres"));
  out.insert("links", JsonValue(std::move(entries)));
  out.insert("registry_error", text_or_null(links.registry_error));
  return JsonValue(std::move(out));
}

// An integer member within [low, high], the default when absent; nothing
// when present but not such an integer.
std::optional<std::uint64_t> bounded(const JsonValue& arguments, std::string_view key,
                                     std::uint64_t fallback, std::uint64_t low,
                                     std::uint64_t high) {
  const JsonValue* value = arguments.find(key);
  // The fallback is returned without a range check. That matters for source_element_id, whose
  // fallback 0 lies below its minimum of 1; its caller asks only when the member is present, so
  // the 0 is never used.
  if (!value) return fallback;
  const std::uint64_t* number = value->as_u64();
  // Absent and wrong are kept apart: a missing limit gives 100, while 0 or 501 gives nothing and
  // the caller turns that into its own message.
  if (!number || *number < low || *number > high) return std::nullopt;
  return *number;
}

std::expected<JsonValue, std::string> link_elements(const std::string& link_id,
                                                    const LiveLink& link,
                                                    const JsonValue& arguments) {
  // Refused while a refresh runs, even if an element list is held, so that rows are not handed out
  // during a change of revision.
  if (link.loading())
    return std::unexpected(std::string("Link refresh is in progress; poll dorvek_list_links."));
  // A stored load error is passed on as the reason; the general text is used only when there is
  // none.
  if (!link.elements)
    return std::unexpected(link.error ? *link.error
                                      : std::string("The linked model has not loaded."));
  const auto offset = bounded(arguments, "offset", 0, 0, std::numeric_limits<std::uint64_t>::max());
  if (!offset) return std::unexpected(std::string("offset must be a nonnegative integer."));
  const auto limit = bounded(arguments, "limit", 100, 1, 500);
  if (!limit) return std::unexpected(std::string("limit must be from 1 to 500."));
  const LinkedElementList& elements = *link.elements;
  std::vector<std::int64_t> ids;
  // A given source_element_id takes precedence: query and changed_only are then neither read nor
  // checked.
  if (arguments.find("source_element_id")) {
    // The upper bound is the largest int64_t, so the cast below cannot turn a large number
    // negative.
    const auto id = bounded(arguments, "source_element_id", 0, 1,
                            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!id) return std::unexpected(std::string("Supply a positive source_element_id."));
    const auto wanted = static_cast<std::int64_t>(*id);
    // An id known only from the last comparison is accepted, so that an element removed from the
    // source can still be asked about.
    if (!elements.contains(wanted) && !link.record.changes.contains(wanted))
      return std::unexpected(
          std::string("Source element is absent from this revision and its comparison."));
    ids.push_back(wanted);
  } else {
    std::string query;
    if (const JsonValue* value = arguments.find("query")) {
      const std::string* text = value->as_string();
      if (!text) return std::unexpected(std::string("query must be a string."));
      // Lowered once here, because matches lowers only the name and category and expects the query
      // in lower case already.
      query = to_lower_unicode(*text);
    }
    bool changed_only = false;
    if (const JsonValue* value = arguments.find("changed_only")) {
      const bool* flag = value->as_bool();
      if (!flag) return std::unexpected(std::string("changed_only must be a boolean."));
      changed_only = *flag;
    }
    ids = link_element_ids(link, query, changed_only);
  }
  JsonArray rows;
  link_element_rows(ids, *offset, *limit, link.record, elements, rows);
  // Counts the rows actually written, not the limit. With 250 ids and full pages of 100, the calls
  // at offsets 0, 100 and 200 give next_offset 100, 200 and null.
  const std::uint64_t next = *offset + rows.size();
  JsonObject out;
  out.insert("elements", JsonValue(std::move(rows)));
  out.insert("link_id", JsonValue(link_id));
  out.insert("next_offset", next < ids.size() ? JsonValue(next) : JsonValue(nullptr));
  out.insert("offset", JsonValue(*offset));
  // The revision goes out with each page, so a caller that reads several pages can tell whether
  // they belong to the same one.
  out.insert("revision", JsonValue(link.revision));
  out.insert("source_sha256", JsonValue(link.record.baseline.source_hash));
  out.insert("total", JsonValue(std::uint64_t{ids.size()}));
  return JsonValue(std::move(out));
}

// The query must already be in lower case. It may match any part of the decimal id, so "12" finds
// 3124. An id without an entry has no name or category and can be found by its number only.
bool matches(std::string_view query, std::int64_t id, const LinkedElementEntry* entry) {
  if (query.empty()) return true;
  if (std::to_string(id).find(query) != std::string::npos) return true;
  if (!entry) return false;
  return to_lower_unicode(entry->name).find(query) != std::string::npos ||
         to_lower_unicode(entry->category).find(query) != std::string::npos;
}

}  // namespace

// Also used outside this call, so it checks the element list itself and returns no ids for a link
// that has none. Offsets into the result are meaningful because the order is fixed by id.
std::vector<std::int64_t> link_element_ids(const LiveLink& link, std::string_view query,
                                           bool changed_only) {
  std::vector<std::int64_t> ids;
  if (!link.elements) return ids;
  const LinkedElementList& elements = *link.elements;
  // The present elements and the tombstones of the last comparison, in id order.
  std::set<std::int64_t> all;
  if (!changed_only)
    for (const auto& [id, entry] : elements) all.insert(id);
  for (const auto& [id, change] : link.record.changes) all.insert(id);
  for (std::int64_t id : all) {
    // A changed id may have no present element; it is then matched with a null entry.
    const auto found = elements.find(id);
    if (matches(query, id, found == elements.end() ? nullptr : &found->second)) ids.push_back(id);
  }
  return ids;
}

// Runs one tool by name. The links are polled first, so that the lookup and the answer rest on the
// state after the poll. Names are checked before arguments, so an unknown tool is reported as such
// whatever it was given.
std::expected<JsonValue, std::string> link_tool_call(LiveLinks& links, std::string_view name,
                                                     const JsonValue& arguments) {
  links.poll();
  if (name == "dorvek_list_links") return list_links(links);
  if (name != "dorvek_link_elements" && name != "dorvek_reload_link")
    return std::unexpected(std::string("Unknown link tool."));
  const JsonValue* id_value = arguments.find("link_id");
  const std::string* link_id = id_value ? id_value->as_string() : nullptr;
  if (!link_id) return std::unexpected(std::string("Supply a link_id from dorvek_list_links."));
  const auto found = links.links.find(*link_id);
  if (found == links.links.end())
    return std::unexpected(std::string("Unknown link_id in the open project."));
  if (name == "dorvek_link_elements") return link_elements(*link_id, found->second, arguments);
  // The link is attached again under its own id and from its recorded source path. Success means
  // only that the work is queued; the outcome is seen through dorvek_list_links.
  if (auto queued = links.attach(*link_id, found->second.record.source); !queued)
    return std::unexpected(std::move(queued.error()));
  JsonObject out;
  out.insert("link_id", JsonValue(*link_id));
  out.insert("queued", JsonValue(true));
  return JsonValue(std::move(out));
}

// Takes a snapshot of an element for an issue to keep. The element needs both an entry and an
// identity, since resolve_linked_element_bounds later compares that identity. A link that is
// refreshing is refused, so the revision, hash and box are not taken in the middle of a change.
std::expected<LinkedElementAnchor, std::string> LiveLinks::linked_element_anchor(
    const std::string& link_id, std::int64_t source_element_id) const {
  const auto found = links.find(link_id);
  if (found == links.end()) return std::unexpected(std::string("Unknown link_id."));
  const LiveLink& link = found->second;
  if (link.loading() || !link.elements)
    return std::unexpected(std::string("Обновите связь перед созданием замечания."));
  const auto element = link.elements->find(source_element_id);
  if (element == link.elements->end())
    return std::unexpected(std::string("Связанный элемент отсутствует."));
  const auto identity = link.identities.find(source_element_id);
  if (identity == link.identities.end())
    return std::unexpected(std::string("У элемента нет привязки к текущему выпуску."));
  const LinkedElementEntry& entry = element->second;
  LinkedElementAnchor anchor;
  anchor.link_id = link_id;
  anchor.source_model = link.record.source.filename().string();
  anchor.source_element_id = source_element_id;
  // Stored as decimal text; the resolver converts its side the same way before comparing, so both
  // places must keep one format.
  anchor.identity = std::to_string(identity->second);
  anchor.link_revision = link.revision;
  anchor.source_sha256 = link.record.baseline.source_hash;
  anchor.name = entry.name;
  anchor.category = entry.category;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Entries hold feet and anchors hold metres: 10 ft becomes 3.048 m.
    anchor.min_m[axis] = entry.min_ft[axis] * kMetresPerFoot;
    anchor.max_m[axis] = entry.max_ft[axis] * kMetresPerFoot;
  }
  return anchor;
}

// Gives the element's present box, not the one saved in the anchor. The anchor's revision and hash
// are not compared, so an issue keeps its place across refreshes for as long as the identity stays
// the same.
std::optional<std::array<double, 6>> resolve_linked_element_bounds(
    const LiveLinks& links, const LinkedElementAnchor& anchor) {
  const auto found = links.links.find(anchor.link_id);
  if (found == links.links.end() || !found->second.elements) return std::nullopt;
  const LiveLink& link = found->second;
  const auto identity = link.identities.find(anchor.source_element_id);
  // An equal element id is not enough: if the id now carries another identity, the anchor resolves
  // to nothing and not to a different element.
  if (identity == link.identities.end() || std::to_string(identity->second) != anchor.identity)
    return std::nullopt;
  const auto element = link.elements->find(anchor.source_element_id);
  if (element == link.elements->end()) return std::nullopt;
  const LinkedElementEntry& entry = element->second;
  // The order is minimum x, y, z, then maximum x, y, z, in metres.
  return std::array<double, 6>{entry.min_ft[0] * kMetresPerFoot, entry.min_ft[1] * kMetresPerFoot,
                               entry.min_ft[2] * kMetresPerFoot, entry.max_ft[0] * kMetresPerFoot,
                               entry.max_ft[1] * kMetresPerFoot, entry.max_ft[2] * kMetresPerFoot};
}

}  // namespace dorvek::links
