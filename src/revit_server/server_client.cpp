/*
 * Speaks to the administration service of a Revit Server over HTTP and turns its JSON into plain
 * structs. An operation builds its address from the release year and the encoded server path,
 * sends it through RevitServerClient::request, checks the status and then reads the body
 * leniently: absent or mistyped members take defaults. Folder listings are read as a stream first
 * and as a whole tree when that gives nothing; both ways share the same item readers, so they must
 * stay in step. Failures come back as text, and discovery decides from that text whether to go on.
 */
#include "src/revit_server/server_client.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/json/codec.hpp"
#include "src/json/reader.hpp"
#include "src/revit_server/server_identity.hpp"

namespace dorvek {
namespace {

using json::JsonValue;

// The short limit is for server_properties, which discovery calls for one year after another, so
// the waits add up.
constexpr std::uint64_t kProbeTimeout = 3;
constexpr std::uint64_t kOperationTimeout = 10;

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// An integer in the signed 64-bit range, else the default; a 32-bit field
// keeps the low half.
std::int64_t integer_or(const JsonValue* value, std::int64_t fallback) {
  // Absent values, other kinds and numbers above INT64_MAX all give the fallback;
  // 9223372036854775808 is the first too large.
  if (!value) return fallback;
  if (const std::int64_t* i = value->as_i64()) return *i;
  if (const std::uint64_t* u = value->as_u64(); u && *u <= INT64_MAX)
    return static_cast<std::int64_t>(*u);
  return fallback;
}
// Going through unsigned keeps the low 32 bits: 4294967297 becomes 1 and 4294967295 becomes -1.
std::int32_t int32_or(const JsonValue* value, std::int64_t fallback) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(integer_or(value, fallback)));
}

std::optional<std::string> text_of(const JsonValue* value) {
  if (const std::string* text = value ? value->as_string() : nullptr) return *text;
  return std::nullopt;
}

// An empty string is still a text and is returned as it is; the fallback is for a missing or
// mistyped value.
std::string text_or(const JsonValue* value, std::string_view fallback) {
  return text_of(value).value_or(std::string(fallback));
}

// An absent key and a value that is not an array both give null, so callers treat them alike as an
// empty list.
const json::JsonArray* array_of(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  return value ? value->as_array() : nullptr;
}

// A missing date gives an empty text, unlike the other text members of the model details, which
// show a dash.
std::string date_of(const JsonValue* value) {
  const std::optional<std::string> text = text_of(value);
  return text ? format_server_date(*text) : std::string();
}

// A listing operation: GET and status check; the body as it came.
std::expected<std::string, std::string> get_body(const RevitServerProfile& profile,
                                                 std::uint32_t year, std::string_view path,
                                                 std::string_view suffix,
                                                 std::string_view status_message) {
  // The encoded path brings its own leading "%7C", so "A/B" with "/contents" ends in
  // "/%7CA%7CB/contents", and the root in "/%7C/contents".
  const std::string request_path =
      admin_base_path(year) + "/" + encode_server_path(path) + std::string(suffix);
  auto response = RevitServerClient::request(profile, "GET", request_path, kOperationTimeout);
  if (!response) return std::unexpected(std::move(response.error()));
  if (!is_success(response->status))
    return std::unexpected(tr_format(status_message, response->status, path));
  return std::move(response->body);
}

// The same, read as JSON.
std::expected<JsonValue, std::string> get_json(const RevitServerProfile& profile,
                                               std::uint32_t year, std::string_view path,
                                               std::string_view suffix,
                                               std::string_view status_message) {
  auto body = get_body(profile, year, path, suffix, status_message);
  if (!body) return std::unexpected(std::move(body.error()));
  return parse_server_json(*body);
}

// Everything of a listing but its two lists, from the listing's object.
void read_listing_totals(const JsonValue& listing, FolderContents& out) {
  // -1 marks an unknown size, which format_byte_size shows as a dash; 0 would read as a full or
  // absent drive.
  out.drive_free_space = integer_or(listing.find("DriveFreeSpace"), -1);
  out.drive_space = integer_or(listing.find("DriveSpace"), -1);
  out.lock_state = int32_or(listing.find("LockState"), 0);
}

// The members of a model item that the listing reads, in the order
// `model_entry` takes them.
constexpr std::array<std::string_view, 6> kModelFields{
    "Name", "ModelSize", "SupportSize", "ProductVersion", "LockState", "LockContext"};

// A null pointer stands for an absent member. The pointers are read during the call and their
// values copied, so they need not outlive it.
std::optional<ServerModelEntry> model_entry(
    const std::array<const JsonValue*, kModelFields.size()>& fields, std::int32_t default_version) {
  const auto& [name, size, support, version, lock, context] = fields;
  // A model without a text name is left out and the rest of the listing still counts.
  if (!name || !name->as_string()) return std::nullopt;
  return ServerModelEntry{.name = *name->as_string(),
                          .model_size = integer_or(size, 0),
                          .support_size = integer_or(support, 0),
                          .product_version = int32_or(version, default_version),
                          .lock_state = int32_or(lock, 0),
                          .lock_context = text_of(context)};
}

// One model item read member by member, without a tree of its own: the
// members the entry takes are kept (a later of two equal keys wins, as in a
// tree), the others skipped. An item that is not an object goes through the
// tree's reading.
bool stream_model(json::JsonReader& reader, std::int32_t default_version,
                  std::vector<ServerModelEntry>& models) {
  // False means the text itself cannot be read and ends the listing; an item that is merely no
  // model returns true and adds nothing.
  if (reader.peek() != '{') {
    JsonValue item;
    if (!json::Codec<JsonValue>::read(reader, item)) return false;
    if (auto entry = parse_revit_server_model(item, default_version))
      models.push_back(std::move(*entry));
    return true;
  }
  if (!reader.begin_object("an object")) return false;
  // `values` owns what was read and `fields` points into it. The array has a fixed size, so the
  // pointers hold until the entry is built.
  std::array<JsonValue, kModelFields.size()> values;
  std::array<const JsonValue*, kModelFields.size()> fields{};
  json::JsonReader::Seq seq;
  for (;;) {
    const json::JsonReader::Step step = reader.next_key(seq);
    if (step == json::JsonReader::Step::Error) return false;
    if (step == json::JsonReader::Step::End) break;
    std::string_view key;
    if (!reader.read_key(key)) return false;
    const auto field = std::ranges::find(kModelFields, key);
    if (field == kModelFields.end()) {
      // The value must be consumed even though it is not wanted, or the reader would not stand at
      // the next key.
      if (!reader.skip_value()) return false;
      continue;
    }
    const auto index = static_cast<std::size_t>(field - kModelFields.begin());
    // A repeated key lands in the same slot and overwrites the earlier value, which is how the
    // later one wins.
    if (!json::Codec<JsonValue>::read(reader, values[index])) return false;
    fields[index] = &values[index];
  }
  if (auto entry = model_entry(fields, default_version)) models.push_back(std::move(*entry));
  return true;
}

// Reads the elements of the array the reader stands at one at a time, each
// handed to `take` and dropped.
template <class Take>
bool stream_array(json::JsonReader& reader, Take take) {
  if (!reader.begin_array("an array")) return false;
  json::JsonReader::Seq seq;
  for (;;) {
    const json::JsonReader::Step step = reader.next_element(seq);
    if (step == json::JsonReader::Step::Error) return false;
    if (step == json::JsonReader::Step::End) return true;
    JsonValue item;
    if (!json::Codec<JsonValue>::read(reader, item)) return false;
    take(item);
  }
}

// Passes the reader itself to `stream_model` instead of a finished value as `stream_array` does,
// so unwanted members of a model are not stored.
bool stream_models(json::JsonReader& reader, std::int32_t default_version,
                   std::vector<ServerModelEntry>& models) {
  if (!reader.begin_array("an array")) return false;
  json::JsonReader::Seq seq;
  for (;;) {
    const json::JsonReader::Step step = reader.next_element(seq);
    if (step == json::JsonReader::Step::Error) return false;
    if (step == json::JsonReader::Step::End) return true;
    if (!stream_model(reader, default_version, models)) return false;
  }
}

// A listing read from its text with the folders and models taken one by one
// as they are met: a folder of 100,000 models would otherwise first become
// a tree of a million values. The reading is the tree's own, member by
// member (a later of two equal keys wins, a list that is not an array gives
// nothing); none for text the reader refuses, whose complaint the tree's
// reading then gives.
std::optional<FolderContents> stream_folder_contents(std::string_view body,
                                                     std::int32_t default_version) {
  // A UTF-8 byte order mark may precede the text, and the reader expects to start at the brace.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  json::JsonReader reader(body);
  if (reader.peek() != '{' || !reader.begin_object("an object")) return std::nullopt;
  FolderContents out;
  // Collects the members that are not streamed lists; the drive totals and the lock state are
  // taken from it at the end, wherever they stood in the text.
  json::JsonObject rest;
  json::JsonReader::Seq seq;
  for (;;) {
    const json::JsonReader::Step step = reader.next_key(seq);
    if (step == json::JsonReader::Step::Error) return std::nullopt;
    if (step == json::JsonReader::Step::End) break;
    std::string_view key_text;
    if (!reader.read_key(key_text)) return std::nullopt;
    // Copied because the key is still needed after its value has been read, when it moves into
    // `rest`.
    std::string key(key_text);
    const bool models = key == "Models";
    if ((models || key == "Folders") && reader.peek() == '[') {
      bool read = false;
      if (models) {
        // A second "Models" replaces the first: [a] followed by [b] leaves b alone.
        out.models.clear();
        read = stream_models(reader, default_version, out.models);
      } else {
        out.folders.clear();
        read = stream_array(reader, [&](const JsonValue& item) {
          if (auto entry = parse_revit_server_folder(item))
            out.folders.push_back(std::move(*entry));
        });
      }
      // Entries gathered so far are dropped with `out`, so the caller does not get a partial
      // listing.
      if (!read) return std::nullopt;
      continue;
    }
    JsonValue value;
    if (!json::Codec<JsonValue>::read(reader, value)) return std::nullopt;
    // A later list that is not an array still overrides an earlier one: "Models" as an array and
    // then as null leaves no models.
    if (models) out.models.clear();
    if (key == "Folders") out.folders.clear();
    rest.insert(std::move(key), std::move(value));
  }
  // Checks what follows the closing brace, so text with a stray tail is refused as well.
  if (!reader.finish()) return std::nullopt;
  read_listing_totals(JsonValue(std::move(rest)), out);
  return out;
}

// Blanks go first and separators second, so " /A/ " gives "A". Blanks uncovered by removing a
// separator stay, as in "/ A", and separators inside the text are left alone.
std::string trim_separators(std::string_view text) {
  text = trim_unicode_whitespace(text);
  const auto separator = [](char c) { return c == '/' || c == '\\' || c == '|'; };
  while (!text.empty() && separator(text.front())) text.remove_prefix(1);
  while (!text.empty() && separator(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string admin_base_path(std::uint32_t year) {
  // Years up to 2012 use the service name without a year; later ones append it, as in
  // "RevitServerAdminRESTService2024".
  if (year <= 2012) return "/RevitServerAdminRESTService/AdminRESTService.svc";
  return fmt::format("/RevitServerAdminRESTService{}/AdminRESTService.svc", year);
}

// Writes the server path with an encoded "|" as separator. All three separators are accepted and
// empty pieces dropped, so "A//B\C" gives "%7CA%7CB%7CC", and an empty path gives the bare "%7C"
// of the root.
std::string encode_server_path(std::string_view path) {
  std::string out = "%7C";
  bool first = true;
  std::size_t start = 0;
  // The last piece sets `start` to one past the size, which ends the loop; an empty path passes
  // through once without adding anything.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\|", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      // The text already starts with a separator, so the first piece must not add another.
      if (!first) out += "%7C";
      out += percent_encode(path.substr(start, end - start));
      first = false;
    }
    start = end + 1;
  }
  return out;
}

// Either side may be empty or carry separators at its ends: "A|" and "/B" give "A/B", and an empty
// parent gives the child alone, without a leading slash.
std::string join_server_path(std::string_view parent, std::string_view child) {
  const std::string a = trim_separators(parent);
  const std::string b = trim_separators(child);
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "/" + b;
}

std::string lock_state_label(std::int32_t state) {
  // The position is the state number, so the order must not change. Translation happens at the
  // call, which lets the label follow the current language.
  constexpr std::string_view kLabels[] = {"Открыт",
                                          "Заблокирован",
                                          "Блокировка родителя",
                                          "Блокировка потомка",
                                          "Операция (родитель)",
                                          "Операция (потомок)"};
  // Tested before the index is used; a negative or newer state gets the label for unknown.
  if (state < 0 || state >= static_cast<std::int32_t>(std::size(kLabels)))
    return std::string(tr("Неизвестно"));
  return std::string(tr(kLabels[state]));
}

// Units step by 1024, with no decimals for KB, one for MB and two for GB. The unit is chosen
// before rounding, so 1536 shows as 2 KB and 1048575 as 1024 KB, not 1.0 MB.
std::string format_byte_size(std::int64_t n) {
  if (n < 0) return "—";
  const auto value = static_cast<double>(n);
  if (n < 1024) return tr_format("{0} Б", n);
  if (n < 1048576) return tr_format("{0} КБ", fmt::format("{:.0f}", value / 1024.0));
  if (n < 1073741824) return tr_format("{0} МБ", fmt::format("{:.1f}", value / 1048576.0));
  return tr_format("{0} ГБ", fmt::format("{:.2f}", value / 1073741824.0));
}

// Turns "/Date(1700000000000+0300)/" into "2023-11-14 22:13". The number is milliseconds since
// 1970 in UTC; an offset after it is ignored and no local time is applied. Text in another form is
// returned trimmed but otherwise unchanged.
std::string format_server_date(std::string_view text) {
  text = trim_unicode_whitespace(text);
  constexpr std::string_view kOpen = "/Date(";
  if (!text.starts_with(kOpen)) return std::string(text);
  const std::size_t close = text.find(')', kOpen.size());
  if (close == std::string_view::npos) return std::string(text);
  const std::string_view inner = text.substr(kOpen.size(), close - kOpen.size());
  // Takes an optional minus and the digits after it, stopping at an offset such as "+0300".
  std::size_t digits = inner.starts_with('-') ? 1 : 0;
  while (digits < inner.size() && inner[digits] >= '0' && inner[digits] <= '9') ++digits;
  std::int64_t milliseconds = 0;
  const auto [end, error] = std::from_chars(inner.data(), inner.data() + digits, milliseconds);
  // Covers no digits, a lone minus and a number beyond 64 bits; the server's text is then shown as
  // it came.
  if (error != std::errc() || end == inner.data()) return std::string(text);
  using namespace std::chrono;
  const std::int64_t seconds_total = milliseconds / 1000;  // toward zero
  std::int64_t days = seconds_total / 86400;
  std::int64_t rest = seconds_total % 86400;
  // Division rounds toward zero, so times before 1970 leave a negative rest. For -1000 ms the rest
  // is -1 and the day 0; borrowing a day gives 86399 and -1, which is 1969-12-31 23:59.
  if (rest < 0) rest += 86400, --days;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     rest / 3600, rest % 3600 / 60);
}

// Doubles as the probe of discovery: success means that the service of this year answered with a
// success status and readable JSON.
std::expected<ServerProperties, std::string> RevitServerClient::server_properties(
    const RevitServerProfile& profile, std::uint32_t year) {
  const std::string path = admin_base_path(year) + "/serverproperties";
  auto response = request(profile, "GET", path, kProbeTimeout);
  if (!response) return std::unexpected(std::move(response.error()));
  if (!is_success(response->status))
    return std::unexpected(tr_format("HTTP {0} на {1}", response->status, path));
  auto json = parse_server_json(response->body);
  if (!json) return std::unexpected(std::move(json.error()));
  ServerProperties out;
  out.machine_name = text_or(json->find("MachineName"), profile.host);
  if (const json::JsonArray* roles = array_of(*json, "ServerRoles"))
    for (const JsonValue& role : *roles)
      if (role.as_i64() || (role.as_u64() && *role.as_u64() <= INT64_MAX))
        out.server_roles.push_back(int32_or(&role, 0));
  if (const json::JsonArray* servers = array_of(*json, "Servers"))
    for (const JsonValue& server : *servers)
      if (const std::string* name = server.as_string()) out.servers.push_back(*name);
  // The year is the one asked for, not something read from the answer.
  out.year = year;
  out.max_folder_path_length = int32_or(json->find("MaximumFolderPathLength"), 98);
  out.max_model_name_length = int32_or(json->find("MaximumModelNameLength"), 40);
  return out;
}

std::expected<std::vector<ServerProperties>, std::string> RevitServerClient::discover_services(
    const RevitServerProfile& profile) {
  // A year set in the profile is asked alone, and its failure is returned as it is, whatever its
  // kind.
  if (profile.year) {
    auto one = server_properties(profile, *profile.year);
    if (!one) return std::unexpected(std::move(one.error()));
    return std::vector<ServerProperties>{std::move(*one)};
  }
  std::vector<ServerProperties> found;
  // Goes from the newest year down, so the services found are ordered newest first.
  for (std::uint32_t year = kNewestServerYear; year >= kOldestServerYear; --year) {
    auto service = server_properties(profile, year);
    if (service) {
      found.push_back(std::move(*service));
    } else if (is_connection_level_failure(service.error())) {
      if (found.empty()) return std::unexpected(std::move(service.error()));
      return found;
    }
  }
  // Reached after all years were tried; with nothing found, no single year's error would explain
  // it, so one text names the host and port.
  if (!found.empty()) return found;
  return std::unexpected(
      tr_format("На {0}:{1} не обнаружен ни один сервис Revit Server (2012–2027).", profile.host,
                profile.http_port));
}

// None for an item that is not an object or has no text name; callers skip such items.
std::optional<ServerFolderEntry> parse_revit_server_folder(const JsonValue& item) {
  const JsonValue* name = item.as_object() ? item.find("Name") : nullptr;
  if (!name || !name->as_string()) return std::nullopt;
  const bool* has_contents =
      item.find("HasContents") ? item.find("HasContents")->as_bool() : nullptr;
  // Contents count as present only for a real true: an absent member or another kind reads as
  // false.
  return ServerFolderEntry{.name = *name->as_string(),
                           .size = integer_or(item.find("Size"), 0),
                           .has_contents = has_contents && *has_contents,
                           .lock_state = int32_or(item.find("LockState"), 0),
                           .lock_context = text_of(item.find("LockContext"))};
}

std::optional<ServerModelEntry> parse_revit_server_model(const JsonValue& item,
                                                         std::int32_t default_version) {
  if (!item.as_object()) return std::nullopt;
  std::array<const JsonValue*, kModelFields.size()> fields{};
  // Looks up the same table the streaming reader matches against, so both hand `model_entry` the
  // same six members.
  for (std::size_t i = 0; i < kModelFields.size(); ++i) fields[i] = item.find(kModelFields[i]);
  return model_entry(fields, default_version);
}

std::expected<FolderContents, std::string> RevitServerClient::folder_contents(
    const RevitServerProfile& profile, std::uint32_t year, std::string_view folder_path) {
  // Takes the raw body instead of `get_json`, so that a large listing is not built as a tree
  // before it is read.
  auto body =
      get_body(profile, year, folder_path, "/contents", "HTTP {0} при чтении содержимого '{1}'");
  if (!body) return std::unexpected(std::move(body.error()));
  return read_folder_contents(*body, year, folder_path);
}

std::expected<FolderContents, std::string> read_folder_contents(std::string_view body,
                                                                std::uint32_t year,
                                                                std::string_view folder_path) {
  const auto default_version = static_cast<std::int32_t>(year);
  if (std::optional<FolderContents> streamed = stream_folder_contents(body, default_version)) {
    // The streaming reader does not know the path, so it is filled in here; the tree's reading
    // sets it itself.
    streamed->path = std::string(folder_path);
    return std::move(*streamed);
  }
  // Text the reader refuses, or a listing that is not an object: the tree's
  // reading says why, or gives the empty listing of a value without lists.
  auto json = parse_server_json(body);
  if (!json) return std::unexpected(std::move(json.error()));
  return folder_contents_of(*json, year, folder_path);
}

// The tree counterpart of the streaming reader. A change in how lists, items or totals are read
// has to be made in both, or a listing would depend on which of them handled it.
FolderContents folder_contents_of(const JsonValue& listing, std::uint32_t year,
                                  std::string_view folder_path) {
  FolderContents out;
  out.path = std::string(folder_path);
  if (const json::JsonArray* folders = array_of(listing, "Folders"))
    for (const JsonValue& item : *folders)
      if (auto entry = parse_revit_server_folder(item)) out.folders.push_back(std::move(*entry));
  if (const json::JsonArray* models = array_of(listing, "Models"))
    for (const JsonValue& item : *models)
      if (auto entry = parse_revit_server_model(item, static_cast<std::int32_t>(year)))
        out.models.push_back(std::move(*entry));
  read_listing_totals(listing, out);
  return out;
}

std::expected<ModelInfo, std::string> RevitServerClient::model_info(
    const RevitServerProfile& profile, std::uint32_t year, std::string_view model_path) {
  auto json =
      get_json(profile, year, model_path, "/modelinfo", "HTTP {0} при чтении modelinfo '{1}'");
  if (!json) return std::unexpected(std::move(json.error()));
  // Absent members do not fail the call: dates become empty, names and the GUID a dash and sizes
  // 0.
  return ModelInfo{.path = std::string(model_path),
                   .date_created = date_of(json->find("DateCreated")),
                   .date_modified = date_of(json->find("DateModified")),
                   .last_modified_by = text_or(json->find("LastModifiedBy"), "—"),
                   .model_guid = text_or(json->find("ModelGUID"), "—"),
                   .model_size = integer_or(json->find("ModelSize"), 0),
                   .support_size = integer_or(json->find("SupportSize"), 0)};
}

std::expected<std::vector<ModelHistoryEntry>, std::string> RevitServerClient::model_history(
    const RevitServerProfile& profile, std::uint32_t year, std::string_view model_path) {
  auto json = get_json(profile, year, model_path, "/history", "HTTP {0} при чтении истории '{1}'");
  if (!json) return std::unexpected(std::move(json.error()));
  std::vector<ModelHistoryEntry> out;
  // An answer without an "Items" array is a success with an empty history. Items are not filtered
  // as in a listing: each gives an entry, with defaults for what it lacks.
  if (const json::JsonArray* items = array_of(*json, "Items")) {
    for (const JsonValue& item : *items) {
      out.push_back({.version_number = int32_or(item.find("VersionNumber"), 0),
                     .date = date_of(item.find("Date")),
                     .user = text_or(item.find("User"), "—"),
                     .comment = text_or(item.find("Comment"), ""),
                     .model_size = integer_or(item.find("ModelSize"), 0),
                     .support_size = integer_or(item.find("SupportSize"), 0)});
    }
  }
  return out;
}

// Creates the folder by a PUT to its own path; the parent and the name are joined before encoding,
// so a separator inside `name` makes a deeper path.
std::expected<void, std::string> RevitServerClient::create_folder(const RevitServerProfile& profile,
                                                                  std::uint32_t year,
                                                                  std::string_view parent_path,
                                                                  std::string_view name) {
  const std::string path =
      admin_base_path(year) + "/" + encode_server_path(join_server_path(parent_path, name));
  auto response = request(profile, "PUT", path, kOperationTimeout);
  if (!response) return std::unexpected(std::move(response.error()));
  // A 500 answer is accepted along with the 2xx range, so success here does not by itself tell
  // that the folder is new.
  if (!is_success(response->status) && response->status != 500)
    return std::unexpected(tr_format("HTTP {0} при создании папки '{1}'", response->status, name));
  return {};
}

std::expected<void, std::string> RevitServerClient::set_lock(const RevitServerProfile& profile,
                                                             std::uint32_t year,
                                                             std::string_view model_path,
                                                             bool lock) {
  const std::string base = admin_base_path(year) + "/" + encode_server_path(model_path);
  // Locking and unlocking share one address and differ in the verb; the query of the unlock comes
  // after "/lock" and is added unencoded.
  auto response =
      lock ? request(profile, "PUT", base + "/lock", kOperationTimeout)
           : request(profile, "DELETE", base + "/lock?objectMustExist=true", kOperationTimeout);
  if (!response) return std::unexpected(std::move(response.error()));
  if (!is_success(response->status)) {
    return std::unexpected(
        tr_format("HTTP {0} при изменении блокировки '{1}'", response->status, model_path));
  }
  return {};
}

}  // namespace dorvek
