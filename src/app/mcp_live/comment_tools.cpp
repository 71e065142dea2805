/*
 * Reads the JSON arguments of the review issue tools into request records, then creates an issue
 * or shows one in the open window. Both tools take the same path: table-driven parsing, a check
 * that the caller names the open model, document session and revision, and only then work on the
 * store. Parsing touches no application state, and its first error ends the call as text. Creating
 * picks an anchor and a view by target kind; showing reloads the store, checks the issue's version
 * and source, and replies with the resulting selection.
 */
#include "src/app/mcp_live/comment_tools.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <span>

#include <fmt/format.h>

#include "quelmar/ifc/stored_form_errors.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/comment_capture.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/links_window/links_window.hpp"
#include "src/app/mcp_live/link_tools.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/messages.hpp"
#include "src/json/value_forms.hpp"
#include "src/model/model.hpp"
#include "src/review_issues/issue_lifecycle.hpp"

namespace dorvek {

using json::found_of_value;
using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

using namespace std::string_view_literals;
using Read = std::expected<void, std::string>;

Read fail(std::string message) { return std::unexpected(std::move(message)); }

Read read_text(std::string& out, const JsonValue& v) {
  if (!v.as_string()) return fail(json::invalid_type_message(found_of_value(v), "a string"));
  out = *v.as_string();
  return {};
}

// The output is written only on success. A number held as a signed integer is of the right type
// but the wrong value, so it gets a different message from a string or an object.
Read read_u64(std::uint64_t& out, const JsonValue& v) {
  if (const auto* u = v.as_u64()) {
    out = *u;
    return {};
  }
  if (v.as_i64()) return fail(json::invalid_value_message(found_of_value(v), "u64"));
  return fail(json::invalid_type_message(found_of_value(v), "u64"));
}

Read read_i64(std::int64_t& out, const JsonValue& v) {
  if (const auto* i = v.as_i64()) {
    out = *i;
    return {};
  }
  if (const auto* u = v.as_u64()) {
    // The bound is compared as unsigned, before the cast: 9223372036854775807 passes,
    // 9223372036854775808 is refused instead of turning negative.
    if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return fail(json::invalid_value_message(found_of_value(v), "i64"));
    out = static_cast<std::int64_t>(*u);
    return {};
  }
  return fail(json::invalid_type_message(found_of_value(v), "i64"));
}

Read read_point3(std::array<double, 3>& out, const JsonValue& v) {
  auto point = json::point3_from_value(v);
  if (!point) return fail(std::move(point.error().message));
  out = *point;
  return {};
}

// A record read by name (object form, every key known) or by position
// (array form), through one function per field.
template <class R>
struct FieldRule {
  // The key in object form. In array form the name is not looked at and the rule's place in its
  // table counts, so reordering a table changes what array callers send.
  std::string_view name;
  Read (*read)(R&, const JsonValue&);
  // When set, the field may be left out and the record keeps the value it started with.
  bool has_default = false;
};

// Fills a record from either JSON form and stops at the first error. The record passed in supplies
// the defaults, and also values already known, such as a target's kind. The names serve only the
// unknown-key message, so they must be kept in step with the field table by hand. The description
// words the error for a value that is neither object nor array, and short_array the one for too
// few elements.
template <class R>
std::expected<R, std::string> read_record(const JsonValue& value,
                                          std::span<const FieldRule<R>> fields,
                                          std::span<const std::string_view> names,
                                          std::string_view description,
                                          std::string_view short_array, R record = {}) {
  if (const JsonObject* object = value.as_object()) {
    // One bit per field, set by its index in the table, so a table can hold at most 32 fields.
    std::uint32_t seen = 0;
    for (const json::JsonMember& member : *object) {
      std::size_t index = fields.size();
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == member.key) index = i;
      // Unknown keys are refused as they are met, so a misspelt key is reported by name before the
      // field it was meant for is reported missing.
      if (index == fields.size())
        return std::unexpected(quelmar::stored_form::unknown_field(member.key, names));
      seen |= 1u << index;
      if (auto read = fields[index].read(record, member.value); !read)
        return std::unexpected(std::move(read.error()));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Runs after all members are read, so a bad value is reported before a missing field.
      // Several missing fields are reported one at a time, in table order.
      if ((seen >> i) & 1u || fields[i].has_default) continue;
      return std::unexpected(json::missing_field_message(fields[i].name));
    }
    return record;
  }
  if (const JsonArray* array = value.as_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Only trailing fields can be left out in array form. A create request of five elements
      // keeps the default status; one of four stops at index 4, the target, with an invalid length
      // of 4.
      if (i >= array->size()) {
        if (fields[i].has_default) continue;
        return std::unexpected(json::invalid_length_message(i, short_array));
      }
      if (auto read = fields[i].read(record, (*array)[i]); !read)
        return std::unexpected(std::move(read.error()));
    }
    // Surplus elements are refused only after the known positions have been read, so a bad value
    // among those is reported first.
    if (array->size() > fields.size())
      return std::unexpected(
          json::invalid_length_message(array->size(), "fewer elements in array"));
    return record;
  }
  return std::unexpected(json::invalid_type_message(found_of_value(value), description));
}

// ---- Target

constexpr std::array kTargetKinds{"linked_element"sv, "selection"sv,   "elements"sv,
                                  "area"sv,           "section_box"sv, "attachment"sv};

using T = IssueTarget;
// Each target kind that carries data has its own table over the same IssueTarget record. The kind
// itself is in none of them, because read_issue_target takes it off first.
constexpr FieldRule<T> kLinkedFields[] = {
    {"link_id", [](T& t, const JsonValue& v) { return read_text(t.link_id, v); }},
    {"source_element_id",
     [](T& t, const JsonValue& v) { return read_i64(t.source_element_id, v); }},
    {"identity", [](T& t, const JsonValue& v) { return read_text(t.identity, v); }},
    {"link_revision", [](T& t, const JsonValue& v) { return read_u64(t.link_revision, v); }}};
constexpr std::string_view kLinkedNames[] = {"link_id", "source_element_id", "identity",
                                             "link_revision"};
constexpr FieldRule<T> kElementsFields[] = {
    {"ids", [](T& t, const JsonValue& v) -> Read {
       const JsonArray* list = v.as_array();
       if (!list) return fail(json::invalid_type_message(found_of_value(v), "a sequence"));
       // The list replaces whatever the record held instead of adding to it.
       t.ids.clear();
       for (const JsonValue& item : *list) {
         std::int64_t id = 0;
         // One bad ID fails the whole list. Emptiness, duplicates and the upper count are not
         // judged here but in create_issue_tool, which also has the model at hand.
         if (auto read = read_i64(id, item); !read) return read;
         t.ids.push_back(id);
       }
       return {};
     }}};
constexpr std::string_view kElementsNames[] = {"ids"};
constexpr FieldRule<T> kAreaFields[] = {
    {"min_m", [](T& t, const JsonValue& v) { return read_point3(t.min_m, v); }},
    {"max_m", [](T& t, const JsonValue& v) { return read_point3(t.max_m, v); }}};
constexpr std::string_view kAreaNames[] = {"min_m", "max_m"};

std::expected<IssueTarget::Kind, std::string> target_kind(const JsonValue& v) {
  const std::string* text = v.as_string();
  if (!text)
    return std::unexpected(json::invalid_type_message(found_of_value(v), "variant identifier"));
  // The position in kTargetKinds is cast straight to the enum, so the names must stand in the
  // order of the enumerators. Matching is exact, including case.
  for (std::size_t i = 0; i < kTargetKinds.size(); ++i)
    if (kTargetKinds[i] == *text) return static_cast<IssueTarget::Kind>(i);
  return std::unexpected(json::unknown_variant_message(*text, kTargetKinds));
}

// ---- CreateIssue and ShowIssue

using C = CreateIssueRequest;
// The order is the array form's order. Status comes last because it is the one field with a
// default, and an array can drop only its tail.
constexpr FieldRule<C> kCreateFields[] = {
    {"model_id", [](C& c, const JsonValue& v) { return read_text(c.model_id, v); }},
    {"document_token", [](C& c, const JsonValue& v) { return read_text(c.document_token, v); }},
    {"expected_model_revision",
     [](C& c, const JsonValue& v) { return read_u64(c.expected_model_revision, v); }},
    {"text", [](C& c, const JsonValue& v) { return read_text(c.text, v); }},
    {"target",
     [](C& c, const JsonValue& v) -> Read {
       auto target = read_issue_target(v);
       if (!target) return fail(std::move(target.error()));
       c.target = std::move(*target);
       return {};
     }},
    {"status",
     [](C& c, const JsonValue& v) -> Read {
       // A status may come as plain text or as an object with one key and a null value: "queued"
       // and {"queued": null} mean the same. Both forms reduce to a name that is checked once
       // below.
       constexpr std::array kStatus{"draft"sv, "queued"sv};
       std::string_view name;
       if (const std::string* text = v.as_string()) {
         name = *text;
       } else if (const JsonObject* object = v.as_object()) {
         // The size is checked before the first member is read, so an empty object never reaches
         // begin().
         if (object->size() != 1)
           return fail(json::invalid_value_message(json::Found::map(), "map with a single key"));
         const json::JsonMember& only = *object->begin();
         if (!only.value.is_null())
           return fail(json::invalid_type_message(found_of_value(only.value), "unit variant"));
         name = only.key;
       } else {
         return fail(json::invalid_type_message(found_of_value(v), "string or map"));
       }
       if (name != "draft" && name != "queued")
         return fail(json::unknown_variant_message(name, kStatus));
       // The record keeps the status as a flag; after the check above, anything not queued is a
       // draft.
       c.queued = name == "queued";
       return {};
     },
     true}};
constexpr std::string_view kCreateNames[] = {
    "model_id", "document_token", "expected_model_revision", "text", "target", "status"};

using S = ShowIssueRequest;
// No field here has a default, so a show request needs all five, in both forms.
constexpr FieldRule<S> kShowFields[] = {
    {"model_id", [](S& s, const JsonValue& v) { return read_text(s.model_id, v); }},
    {"document_token", [](S& s, const JsonValue& v) { return read_text(s.document_token, v); }},
    {"expected_model_revision",
     [](S& s, const JsonValue& v) { return read_u64(s.expected_model_revision, v); }},
    {"id", [](S& s, const JsonValue& v) { return read_u64(s.id, v); }},
    {"version", [](S& s, const JsonValue& v) { return read_u64(s.version, v); }}};
constexpr std::string_view kShowNames[] = {"model_id", "document_token", "expected_model_revision",
                                           "id", "version"};

// The record's model, document and revision name what the window holds.
std::expected<ReviewStore*, std::string> check_issue_document(App& app, std::string_view model_id,
                                                              std::string_view token,
                                                              std::uint64_t revision) {
  // This comes first because the revision comparison below reads through app.model.
  if (!app.model) return std::unexpected(std::string("Open a model in the desktop editor."));
  auto store = review_store_mut(app);
  if (!store) return std::unexpected(std::move(store.error()));
  // The token is compared as well as the model ID, so a request made with another document token
  // is refused even when the model ID matches.
  if (model_id != (*store)->model_id() || token != (*store)->document_token) {
    return std::unexpected(std::string(
        "The requested model is no longer open in this editor. Read its issue queue again."));
  }
  // The revision must be equal, not merely recent: with the model at 8, requests for 7 and 9 both
  // fail. The message carries the current number so that the caller can read again and retry.
  if (revision != app.model->revision) {
    return std::unexpected(
        fmt::format("The model changed. Read its current revision {} before using a review target.",
                    app.model->revision));
  }
  // The pointer is borrowed from the app; the caller does not own the store.
  return *store;
}

// The selection and explicit ID lists share this one route, so both are captured by the same
// rules.
std::expected<std::pair<Anchor, ViewContext>, std::string> capture_ids(
    const App& app, std::span<const std::int64_t> ids) {
  return capture_elements_anchor(app, ids);
}

}  // namespace

std::expected<ViewContext, std::string> view_context_of(const App& app, const ViewRef& view,
                                                        std::optional<std::int64_t> level) {
  return capture_app_view_context(app, view, level, std::nullopt);
}

// Takes the kind off the value first, then reads what is left with that kind's field table. In
// object form the kind may stand anywhere among the members; in array form it must be the first
// element.
std::expected<IssueTarget, std::string> read_issue_target(const JsonValue& value) {
  std::optional<IssueTarget::Kind> kind;
  if (const JsonObject* object = value.as_object()) {
    const JsonValue* tag = object->find("kind");
    if (!tag) return std::unexpected(json::missing_field_message("kind"));
    auto read = target_kind(*tag);
    if (!read) return std::unexpected(std::move(read.error()));
    kind = *read;
    // The kind is left out of the copy because read_record would refuse it as an unknown key.
    JsonObject rest;
    for (const json::JsonMember& member : *object)
      if (member.key != "kind") rest.insert(member.key, member.value);
    IssueTarget target;
    // Set before the fields are read: the record is passed on as the starting value, and no field
    // table would fill the kind in later.
    target.kind = *kind;
    const JsonValue fields(std::move(rest));
    switch (*kind) {
      case IssueTarget::Kind::LinkedElement:
        // The two texts can stay empty because the value is an object here, and read_record uses
        // them only for arrays and for values of other types.
        return read_record<T>(fields, kLinkedFields, kLinkedNames, "", "", target);
      case IssueTarget::Kind::Elements:
        return read_record<T>(fields, kElementsFields, kElementsNames, "", "", target);
      case IssueTarget::Kind::Area:
        return read_record<T>(fields, kAreaFields, kAreaNames, "", "", target);
      default:
        // The remaining kinds carry no data, so any further member is an error: {"kind":
        // "selection", "ids": [1]} is refused over `ids`.
        if (!fields.as_object()->empty()) {
          return std::unexpected(fmt::format("unknown field `{}`, there are no fields",
                                             fields.as_object()->begin()->key));
        }
        return target;
    }
  }
  if (const JsonArray* array = value.as_array()) {
    // This guards the front() and begin() + 1 below, which need at least one element.
    if (array->empty()) return std::unexpected(json::missing_field_message("kind"));
    auto read = target_kind(array->front());
    if (!read) return std::unexpected(std::move(read.error()));
    IssueTarget target;
    target.kind = *read;
    // With the kind removed, the positions match the field table again: in ["area", min, max] the
    // minimum becomes element 0. Lengths in the error messages therefore do not count the kind.
    const JsonValue fields(JsonArray(array->begin() + 1, array->end()));
    switch (*read) {
      case IssueTarget::Kind::LinkedElement:
        return read_record<T>(fields, kLinkedFields, kLinkedNames, "",
                              "struct variant Target::LinkedElement with 4 elements", target);
      case IssueTarget::Kind::Elements:
        return read_record<T>(fields, kElementsFields, kElementsNames, "",
                              "struct variant Target::Elements with 1 element", target);
      case IssueTarget::Kind::Area:
        return read_record<T>(fields, kAreaFields, kAreaNames, "",
                              "struct variant Target::Area with 2 elements", target);
      default:
        // The one element allowed is the kind itself.
        if (array->size() > 1)
          return std::unexpected(
              json::invalid_length_message(array->size() - 1, "0 elements in sequence"));
        return target;
    }
  }
  return std::unexpected(
      json::invalid_type_message(found_of_value(value), "internally tagged enum Target"));
}

std::expected<CreateIssueRequest, std::string> read_create_issue(const JsonValue& value) {
  return read_record<C>(value, kCreateFields, kCreateNames, "struct CreateIssue",
                        "struct CreateIssue with 6 elements");
}

std::expected<ShowIssueRequest, std::string> read_show_issue(const JsonValue& value) {
  return read_record<S>(value, kShowFields, kShowNames, "struct ShowIssue",
                        "struct ShowIssue with 5 elements");
}

// Copies the selected IDs in the selection's own order. An empty selection is passed on as an
// empty list, without the count check that explicit IDs get in create_issue_tool.
std::expected<std::pair<Anchor, ViewContext>, std::string> capture_selection_anchor(
    const App& app) {
  const std::vector<std::int64_t> ids(app.selection.begin(), app.selection.end());
  return capture_ids(app, ids);
}

std::expected<std::pair<Anchor, ViewContext>, std::string> capture_element_ids_anchor(
    const App& app, std::vector<std::int64_t> ids) {
  return capture_ids(app, ids);
}

// Parses, checks the document, captures the anchor, and only then calls create_issue. Every
// failure before that last step returns without an issue having been created.
mcp::ToolReply create_issue_tool(App& app, const JsonValue& arguments) {
  auto request = read_create_issue(arguments);
  if (!request) return std::unexpected(std::move(request.error()));
  auto store = check_issue_document(app, request->model_id, request->document_token,
                                    request->expected_model_revision);
  if (!store) return std::unexpected(std::move(store.error()));
  // Starts as an error, so nothing counts as captured until a case has filled it.
  std::expected<std::pair<Anchor, ViewContext>, std::string> captured =
      std::unexpected(std::string());
  switch (request->target.kind) {
    case IssueTarget::Kind::Selection: captured = capture_selection_anchor(app); break;
    case IssueTarget::Kind::Elements: {
      const std::vector<std::int64_t>& ids = request->target.ids;
      // The set exists only to find repeats: for [5, 5] it holds one ID against two in the list,
      // and the request is refused rather than reduced to one.
      const std::set<std::int64_t> distinct(ids.begin(), ids.end());
      // The cheap count tests come first, so an overlong list is refused without looking its
      // elements up in the model.
      const bool fits = !ids.empty() && ids.size() <= 256 && distinct.size() == ids.size() &&
                        std::all_of(ids.begin(), ids.end(),
                                    [&](std::int64_t id) { return app.model->element(id); });
      if (!fits)
        return std::unexpected(
            std::string("Provide 1–256 distinct existing element IDs from this model."));
      captured = capture_element_ids_anchor(app, ids);
      break;
    }
    case IssueTarget::Kind::LinkedElement: {
      const IssueTarget& target = request->target;
      // The identity and link revision from the request go along with the ID, so the link side can
      // judge whether the caller's view of the element still holds.
      captured = resolve_link_issue_target(app, target.link_id, target.source_element_id,
                                           target.identity, target.link_revision);
      break;
    }
    case IssueTarget::Kind::Area:
      captured = capture_area_anchor(app, request->target.min_m, request->target.max_m);
      break;
    case IssueTarget::Kind::SectionBox: captured = capture_section_box_anchor(app); break;
    case IssueTarget::Kind::Attachment:
      if (!app.comment_draft.anchor)
        return std::unexpected(std::string("The comments panel holds no anchor to attach."));
      // The anchor and view are copied together, which leaves the draft's own pair in place.
      captured = std::pair<Anchor, ViewContext>{app.comment_draft.anchor->anchor,
                                                app.comment_draft.anchor->view};
      break;
  }
  if (!captured) return std::unexpected(std::move(captured.error()));
  // The anchor and view are moved out of captured, so it must not be read after this call.
  auto made =
      create_issue(**store, request->text, std::move(captured->first), std::move(captured->second),
                   request->expected_model_revision, "text", request->queued);
  if (!made) return std::unexpected(std::move(made.error()));
  JsonObject out;
  // These echo the request, which is accurate because check_issue_document has matched all three
  // against the open document.
  out.insert("model_id", JsonValue(request->model_id));
  out.insert("document_token", JsonValue(request->document_token));
  out.insert("model_revision", JsonValue(request->expected_model_revision));
  out.insert("issue", made->to_json_value());
  return JsonValue(std::move(out));
}

// Refuses anything stale before it touches the window: the document is checked first, then the
// issue's version, then whether its target still belongs to this source. The view and selection
// change only after all of these pass.
mcp::ToolReply show_issue_tool(App& app, const JsonValue& arguments) {
  auto request = read_show_issue(arguments);
  if (!request) return std::unexpected(std::move(request.error()));
  auto store = check_issue_document(app, request->model_id, request->document_token,
                                    request->expected_model_revision);
  if (!store) return std::unexpected(std::move(store.error()));
  // Reloading comes before the search, so the ID and version are compared with the reloaded list,
  // and the pointer found below is not taken from the list as it was before.
  if (auto reloaded = (*store)->reload(); !reloaded)
    return std::unexpected(std::move(reloaded.error()));
  const Issue* found = nullptr;
  for (const Issue& issue : (*store)->database.issues) {
    if (issue.id == request->id) {
      found = &issue;
      break;
    }
  }
  if (!found) return std::unexpected(std::string("Unknown review issue ID."));
  // An exact match is needed: a caller that read version 3 cannot show version 4 without reading
  // the issue again.
  if (found->version != request->version)
    return std::unexpected(std::string("The issue has changed. Read its current version."));
  // A different source always refuses. A different document token matters only when the anchor
  // holds unsaved element IDs; an issue without them can still be shown in a later session of the
  // same source.
  if (found->source_id != (*store)->source_id ||
      (has_unsaved_element_ids(found->anchor) &&
       found->document_token != (*store)->document_token)) {
    return std::unexpected(std::string(
        "The stored target belongs to another revision or document session. Retag this issue "
        "first."));
  }
  // Copied because found points into the store's list, while the calls below get the whole app to
  // work on. The reply then describes the issue that was checked.
  const Issue shown = *found;
  // As the card's "Показать": the view the issue was written in, framed on
  // its anchor, the anchored elements that still exist selected, the issue
  // focused in the open panel.
  show_and_focus_issue(app, shown);
  // An issue on a linked element shows that element as the links window
  // does: outlined on the 3D view, which comes to the front framed on it.
  // A link that cannot show it now (being read, detached) leaves the view.
  if (const auto* linked = std::get_if<LinkedElementAnchor>(&shown.anchor)) {
    // The result is dropped on purpose: the issue has already been shown and focused, so a link
    // that cannot be shown does not fail the tool.
    WindowServices services(app);
    (void)show_linked_element(app.links, services, linked->link_id, linked->source_element_id,
                              true);
  }
  // Read after the issue is shown, so the reply lists the selection as it stands now, not the one
  // the user had before. It may be empty.
  JsonArray ids;
  for (std::int64_t id : app.selection) ids.push_back(JsonValue(id));
  JsonObject out;
  out.insert("model_id", JsonValue(request->model_id));
  out.insert("document_token", JsonValue(request->document_token));
  out.insert("model_revision", JsonValue(request->expected_model_revision));
  out.insert("issue", shown.to_json_value());
  out.insert("selected_ids", JsonValue(std::move(ids)));
  return JsonValue(std::move(out));
}

}  // namespace dorvek
