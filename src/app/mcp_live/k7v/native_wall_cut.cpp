/*
 * Cuts a native opening into one wall by having the bridge edit temporary copies of the model, and
 * returns the finished file's bytes. `cut_native_opening_via_k7v` leads: it tags the wall in the
 * source bytes, writes the working copy, has it cut and saved, has a detached copy made from it
 * and puts the comments back in that copy's bytes. The marker, the temporary folder's name, ties
 * the steps together through the file names, the wall's tag and the opening's key. Each step
 * checks the reply before the next one starts, and the first failure ends the cut with its text.
 */
#include "src/app/mcp_live/k7v/native_wall_cut.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>

#include <stdlib.h>

#include "src/app/mcp_live/k7v/scratch_comments.hpp"
#include "src/json/utf8.hpp"
#include "src/json/writer.hpp"

namespace dorvek {

namespace {

namespace fs = std::filesystem;
using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using Fail = std::unexpected<std::string>;

Fail fail(std::string_view text) { return Fail(std::string(text)); }

constexpr std::string_view kNotOpened = "Revit не открыл требуемую независимую рабочую копию.";

// Removes the marker folder with all it holds when the cut ends, however it
// ends; a failure to remove is of no use to the caller.
struct MarkerFolder {
  fs::path path;
  ~MarkerFolder() {
    std::error_code ignored;
    // Takes the error code so that a failed removal is not thrown as a filesystem error, which
    // would end the program from inside a destructor.
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// Compares the paths as text once `.`, `..` and doubled separators are folded, without asking the
// disk: `/t/a/../b.rvt` matches `/t/b.rvt`, but a path through a symbolic link does not match its
// target. A missing or non-string path matches nothing.
bool same_file(const JsonValue* reported, const fs::path& expected) {
  const std::string* text = reported ? reported->as_string() : nullptr;
  return text && fs::path(*text).lexically_normal() == expected.lexically_normal();
}

// This and `is_false` are not each other's opposite: a missing or non-boolean member fails both,
// so a check for false also refuses a reply that leaves the member out.
bool is_true(const JsonValue* v) { return v && v->as_bool() && *v->as_bool(); }
bool is_false(const JsonValue* v) { return v && v->as_bool() && !*v->as_bool(); }

// A missing count gives no value rather than 0, so a reply without one cannot pass for a document
// free of warnings.
std::optional<std::uint64_t> non_negative_integer(const JsonValue* v) {
  if (v && v->as_u64()) return *v->as_u64();
  return std::nullopt;
}

std::optional<double> number(const JsonValue& v) {
  double out = 0;
  return v.to_double(out) ? std::optional<double>(out) : std::nullopt;
}

std::expected<void, std::string> write_file(const fs::path& path,
                                            std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out)
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a disk that fills up at the end is noticed by the
  // check below. Left to the destructor, that failure would go unreported.
  if (out) out.close();
  // EIO stands in when errno is 0, whose text would read as success.
  if (!out) return Fail(std::strerror(errno ? errno : EIO));
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(std::strerror(errno ? errno : ENOENT));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(std::strerror(errno ? errno : EIO));
  return bytes;
}

// Paths travel to the bridge as JSON strings, so one that is not valid UTF-8 is refused before a
// request is built from it.
std::expected<std::string, std::string> path_text(const fs::path& path) {
  if (!json::is_valid_utf8(path.native())) return fail(kK7vPathNotUtf8);
  return path.native();
}

JsonObject doc_body(const std::string& path) {
  JsonObject body;
  body.insert("doc", JsonValue(path));
  return body;
}

// What a cancel or the deadline leaves for the close: a short call of its
// own, so the document is still closed in Revit without waiting long.
K7vCallControl closing_control(const K7vCallControl& control) {
  // The cancel flag and the deadline are left out on purpose: once either has ended the cut, it
  // would end the closing call as well.
  K7vCallControl out;
  out.timeouts = control.timeouts;
  const bool ended = (control.cancel && control.cancel->load()) ||
                     (control.deadline && std::chrono::steady_clock::now() >= *control.deadline);
  if (ended) {
    // Taking the smaller value keeps a caller's shorter time-out: 75 s becomes 1 s, while 500 ms
    // stays as it is.
    out.timeouts.read = std::min(out.timeouts.read, std::chrono::milliseconds(1'000));
    out.timeouts.write = std::min(out.timeouts.write, std::chrono::milliseconds(1'000));
  }
  return out;
}

std::expected<void, std::string> open_detached(const std::string& path,
                                               const K7vCallControl& control) {
  JsonObject body;
  body.insert("activate", JsonValue(false));
  body.insert("detach", JsonValue(true));
  body.insert("path", JsonValue(path));
  auto reply = k7v_call("doc/open", body, control);
  if (!reply) return Fail(std::move(reply.error()));
  // The reply has to say that the document is not active and to name the very path asked for.
  // Otherwise the following calls could be meant for a document other than the copy.
  if (!is_false(reply->find("active")) || !same_file(reply->find("path"), path))
    return fail(kNotOpened);
  return {};
}

// Closes what `doc/open` opened: an earlier failure wins over the close's.
template <class T>
std::expected<T, std::string> close_after(const std::string& path,
                                          std::expected<T, std::string> outcome,
                                          const K7vCallControl& control) {
  JsonObject body;
  body.insert("path", JsonValue(path));
  // Nothing is saved on closing: a successful cut has already been saved by its own call, and a
  // failed one is to be dropped.
  body.insert("save", JsonValue(false));
  // Sent even when `outcome` is a failure, a failed open included, because Revit may have opened
  // the document although its reply was lost or refused.
  auto reply = k7v_call("doc/close", body, closing_control(control));
  if (!outcome) return outcome;
  if (!reply) return Fail(std::move(reply.error()));
  if (!is_true(reply->find("closed"))) return fail("Revit не закрыл рабочую копию.");
  return outcome;
}

// Finds the comment parameter by its value instead of its display name. With the tag "k7v:m", the
// parameters {"Comments":"k7v:m","Mark":"A1"} give "Comments". No match is an empty optional,
// which the caller refuses; a second match is an error, since either could be the comment.
std::expected<std::optional<std::string>, std::string> comment_parameter_name(
    const JsonObject& parameters, const std::string& tag) {
  std::optional<std::string> found;
  for (const json::JsonMember& member : parameters) {  // ascending names
    const std::string* text = member.value.as_string();
    if (!text || *text != tag) continue;
    if (found) return fail("Временная метка неоднозначна.");
    found = member.key;
  }
  return found;
}

// The wall's axis from its start to its end point, and the heights of its lower and upper bounds.
// They are compared with the request without conversion, so both must use the same units.
struct WallRow {
  double x0, y0, z0, x1, y1, z1, bottom, top;
};

// Picks the row whose key is `host_key` and insists that it also carries `wall_id`, so a key that
// has ended up on another wall is refused. The search goes on after a match, because a second row
// with the same key makes the binding ambiguous.
std::expected<WallRow, std::string> host_row(const JsonValue& reply, const std::string& host_key,
                                             std::int64_t wall_id) {
  const JsonValue* rows_value = reply.find("rows");
  const JsonArray* rows = rows_value ? rows_value->as_array() : nullptr;
  if (!rows) return fail("Не получен список стен.");
  const JsonValue* row = nullptr;
  for (const JsonValue& candidate : *rows) {
    const JsonValue* key = candidate.find("key");
    if (!key || !key->as_string() || *key->as_string() != host_key) continue;
    if (row) return fail("Неоднозначная привязка к стене.");
    row = &candidate;
    const JsonValue* id = row->find("id");
    const bool same =
        id &&
        ((id->as_u64() && wall_id >= 0 && *id->as_u64() == static_cast<std::uint64_t>(wall_id)) ||
         (id->as_i64() && *id->as_i64() == wall_id));
    if (!same) return fail("Не найдена исходная стена по идентификатору.");
  }
  if (!row) return fail("Не найдена исходная стена по идентификатору.");

  auto point = [](const JsonValue& p) -> std::optional<std::array<double, 3>> {
    const JsonArray* a = p.as_array();
    if (!a || a->size() != 3) return std::nullopt;
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
      auto n = number((*a)[i]);
      if (!n) return std::nullopt;
      out[i] = *n;
    }
    return out;
  };
  const JsonValue* loc = row->find("loc");
  const JsonArray* ends = loc ? loc->as_array() : nullptr;
  std::optional<std::array<double, 3>> start, end;
  if (ends && ends->size() == 2) {
    start = point((*ends)[0]);
    end = point((*ends)[1]);
  }
  // Anything but exactly two points of three numbers each leaves an end empty. The geometry that
  // follows works on a straight line and needs both.
  if (!start || !end) return fail("Не удалось прочитать ось прямой стены.");
  auto elevation = [&](std::string_view name) -> std::optional<double> {
    const JsonValue* v = row->find(name);
    const JsonArray* a = v ? v->as_array() : nullptr;
    if (!a || a->size() < 3) return std::nullopt;
    return number((*a)[2]);
  };
  const auto bottom = elevation("min");
  if (!bottom) return fail("Недоступна нижняя отметка стены.");
  const auto top = elevation("max");
  if (!top) return fail("Недоступна верхняя отметка стены.");
  return WallRow{(*start)[0], (*start)[1], (*start)[2], (*end)[0],
                 (*end)[1],   (*end)[2],   *bottom,     *top};
}

std::expected<std::int64_t, std::string> opening_id_of(const JsonValue& reply,
                                                       const std::string& opening_key,
                                                       std::int64_t wall_id) {
  const JsonValue* problems = reply.find("problems");
  // Only an empty `problems` array counts as consent; a missing member or one of another type is a
  // refusal. The error quotes the member as compact JSON, or "null" if it is absent or cannot be
  // written.
  if (!problems || !problems->as_array() || !problems->as_array()->empty()) {
    std::string text = "null";
    if (problems) {
      text.clear();
      json::JsonWriter w(text, json::JsonLayout::Compact);
      w.value(*problems);
      if (!w.finish()) text = "null";
    }
    return Fail("Revit отклонил проём: " + text);
  }
  const JsonValue* ids = reply.find("ids");
  const JsonValue* id = ids ? ids->find(opening_key) : nullptr;
  const std::uint64_t* value = id ? id->as_u64() : nullptr;
  // The upper bound lets the cast to a signed number keep its value, and the wall's own id is
  // refused because the opening has to be an element of its own.
  if (!value || *value < 1 ||
      *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
      static_cast<std::int64_t>(*value) == wall_id)
    return fail("Не получен ID нативного проёма.");
  return static_cast<std::int64_t>(*value);
}

// Works on the document that `open_detached` has opened. The order matters: the warnings are
// counted before and after the cut, the wall's geometry is checked before anything is cut, and the
// save is asked for only once every check has passed.
std::expected<WorkingCopyCut, std::string> cut_in_open_copy(const std::string& path,
                                                            const NativeCutRequest& request,
                                                            const std::string& scratch_tag,
                                                            bool stale, const std::string& host_key,
                                                            const std::string& opening_key,
                                                            const K7vCallControl& control) {
  WorkingCopyCut out;
  // A stale copy was written without the new tag, so there is none to look for.
  // `comment_parameter` then stays unset, which later tells the caller that the wall's comment
  // needs no restoring.
  if (!stale) {
    auto parameters = k7v_inspect_wall_parameters(path, request.wall_id, control);
    if (!parameters) return Fail(std::move(parameters.error()));
    auto name = comment_parameter_name(*parameters, scratch_tag);
    if (!name) return Fail(std::move(name.error()));
    if (!*name) return fail("Revit не подтвердил метку стены.");
    out.comment_parameter = std::move(*name);
  }
  JsonObject review = doc_body(path);
  review.insert("categories", JsonValue(JsonArray{}));
  auto before = k7v_call("doc/review", review, control);
  if (!before) return Fail(std::move(before.error()));
  if (!is_false(before->find("workshared")))
    return fail("Операция доступна для автономного RVT без совместного доступа.");
  const auto baseline = non_negative_integer(before->find("warnings"));
  if (!baseline) return fail("Revit не вернул состояние документа.");

  JsonObject query = doc_body(path);
  query.insert("category", JsonValue("OST_Walls"));
  query.insert("keyed", JsonValue(true));
  auto walls = k7v_call("query", query, control);
  if (!walls) return Fail(std::move(walls.error()));
  auto row = host_row(*walls, host_key, request.wall_id);
  if (!row) return Fail(std::move(row.error()));

  const double dx = row->x1 - row->x0, dy = row->y1 - row->y0;
  const double length = std::hypot(dx, dy);
  // One test on the inverse covers the bad lengths: a length of 0 gives infinity, an infinite
  // length gives 0 and a NaN stays NaN, and all three are refused. A vertical axis has length 0
  // here, as only x and y count.
  const double inverse = 1.0 / length;
  if (!(std::isfinite(inverse) && inverse > 0)) return fail("У стены нет горизонтальной оси.");
  const double ux = dx * inverse, uy = dy * inverse;
  const double half = request.width / 2;
  // Projects the requested centre onto the axis: `along` is the distance from the wall's start,
  // and (fx, fy) the nearest point on the axis. For a wall from (0, 0) to (5, 0) and a centre at
  // (2, 0.001), `along` is 2 and the point is (2, 0), which is 0.001 away and within the 0.002
  // allowed.
  const double along = (request.centre_x - row->x0) * ux + (request.centre_y - row->y0) * uy;
  const double fx = row->x0 + along * ux, fy = row->y0 + along * uy;
  // The opening must end strictly before both ends of the wall and below its top, while its bottom
  // may lie up to 0.0001 under the wall's. On a wall 5 long, an opening 1 wide centred at 4.5
  // reaches 5 and is refused; centred at 4.4 it ends at 4.9 and fits.
  const bool outside =
      std::abs(row->z0 - row->z1) > 0.001 || along + half >= length || half >= along ||
      std::hypot(fx - request.centre_x, fy - request.centre_y) > 0.002 ||
      request.bottom < row->bottom - 0.0001 || request.bottom + request.height >= row->top;
  if (outside)
    return fail("Проём выходит за границы прямой стены или его центр находится вне оси.");
  // Two opposite corners on the axis itself, with no depth across the wall. They follow the wall's
  // direction, so the first is not always the smaller: around x = 2 with a half width of 0.5, they
  // lie at 1.5 and 2.5 on a wall running along +x, but at 2.5 and 1.5 on one running along -x.
  const std::array<double, 6> corners = {fx - half * ux, fy - half * uy,
                                         request.bottom, fx + half * ux,
                                         fy + half * uy, request.bottom + request.height};
  // Comparisons with a NaN are false, so a position lost to overflow could get past the bounds
  // test. It is stopped here, before it reaches the request, as JSON has no number for it.
  for (const double c : corners)
    if (!std::isfinite(c)) return fail("Недопустимые размеры или положение проёма.");

  JsonObject item;
  // `host` names the wall by the key its row was found under; `key` is the name under which the
  // reply lists the new opening's id, where `opening_id_of` looks it up.
  item.insert("host", JsonValue(host_key));
  item.insert("key", JsonValue(opening_key));
  item.insert("min", JsonValue(JsonArray{corners[0], corners[1], corners[2]}));
  item.insert("max", JsonValue(JsonArray{corners[3], corners[4], corners[5]}));
  JsonObject survey = doc_body(path);
  survey.insert("items", JsonValue(JsonArray{JsonValue(std::move(item))}));
  auto cut = k7v_call("walls/survey-voids", survey, control);
  if (!cut) return Fail(std::move(cut.error()));
  auto opening = opening_id_of(*cut, opening_key, request.wall_id);
  if (!opening) return Fail(std::move(opening.error()));
  out.opening_id = *opening;

  auto after = k7v_call("doc/review", review, control);
  if (!after) return Fail(std::move(after.error()));
  const auto warnings = non_negative_integer(after->find("warnings"));
  // The model may have had warnings already, so only an increase counts: 3 before and 3 after is
  // accepted, 4 after is not. Failing here returns before the save.
  if (!warnings || *warnings > *baseline) return fail("Вырез добавляет предупреждения Revit.");

  auto saved = k7v_call("doc/save", doc_body(path), control);
  if (!saved) return Fail(std::move(saved.error()));
  if (!is_true(saved->find("saved")) || !same_file(saved->find("path"), path))
    return fail("Revit не подтвердил сохранение копии.");
  return out;
}

}  // namespace

std::expected<WorkingCopyCut, std::string> run_cut_in_working_copy(
    const fs::path& working_copy, const NativeCutRequest& request, const std::string& scratch_tag,
    bool stale, const std::string& host_key, const std::string& opening_key,
    const K7vCallControl& control) {
  auto path = path_text(working_copy);
  if (!path) return Fail(std::move(path.error()));
  // The lambda gathers every way out of the open and the cut into `outcome`, so that all of them
  // pass through `close_after`. A direct return from either step would leave the document open in
  // Revit.
  std::expected<WorkingCopyCut, std::string> outcome =
      [&]() -> std::expected<WorkingCopyCut, std::string> {
    if (auto opened = open_detached(*path, control); !opened)
      return Fail(std::move(opened.error()));
    return cut_in_open_copy(*path, request, scratch_tag, stale, host_key, opening_key, control);
  }();
  return close_after(*path, std::move(outcome), control);
}

// Opens a copy of the source as a document of its own to read the wall's comment under the name
// the cut found. A missing or null parameter gives an empty optional, which is kept apart from an
// empty string; a value of any other type is an error.
std::expected<std::optional<std::string>, std::string> read_source_comment_via_k7v(
    const fs::path& source_copy, std::int64_t wall_id, const std::string& comment_parameter,
    const K7vCallControl& control) {
  auto path = path_text(source_copy);
  if (!path) return Fail(std::move(path.error()));
  using Outcome = std::expected<std::optional<std::string>, std::string>;
  Outcome outcome = [&]() -> Outcome {
    if (auto opened = open_detached(*path, control); !opened)
      return Fail(std::move(opened.error()));
    auto parameters = k7v_inspect_wall_parameters(*path, wall_id, control);
    if (!parameters) return Fail(std::move(parameters.error()));
    const JsonValue* value = parameters->find(comment_parameter);
    if (!value || value->is_null()) return std::optional<std::string>();
    if (const std::string* text = value->as_string()) return std::optional<std::string>(*text);
    return fail("Не удалось подтвердить исходный комментарий стены.");
  }();
  return close_after(*path, std::move(outcome), control);
}

std::expected<NativeCutResult, std::string> cut_native_opening_via_k7v(
    std::span<const std::uint8_t> source, const NativeCutRequest& request,
    const K7vCallControl& control, const fs::path& temp_root) {
  const bool finite = std::isfinite(request.centre_x) && std::isfinite(request.centre_y) &&
                      std::isfinite(request.width) && std::isfinite(request.height) &&
                      std::isfinite(request.bottom);
  if (request.wall_id < 1 || !finite || !(request.width > 0) || !(request.height > 0))
    return fail("Недопустимые размеры или положение проёма.");

  // Asked before a folder is made or the source is tagged, so an absent bridge or another version
  // of it costs nothing. The name must match to the letter.
  auto status = k7v_call("status", JsonObject{}, control);
  if (!status) return Fail(std::move(status.error()));
  const JsonValue* shell = status->find("shell");
  if (!shell || !shell->as_string() || *shell->as_string() != "K7V 2.0 / Revit 2023")
    return fail("Требуется локальный мост K7V для Revit 2023.");

  std::error_code error;
  const fs::path root = temp_root.empty() ? fs::temp_directory_path(error) : temp_root;
  if (error) return Fail(error.message());
  std::string pattern = (root / (std::string(kWallCutFolderPrefix) + "XXXXXX")).string();
  // `mkdtemp` creates the folder and writes its unique name over the six X's in place, which is
  // why the pattern is a modifiable string.
  if (!::mkdtemp(pattern.data())) return Fail(std::strerror(errno));
  // From here on every return deletes the folder, so the result has to be in memory before the
  // function ends.
  MarkerFolder folder{pattern};
  const fs::path name = folder.path.filename();
  if (name.empty() || !json::is_valid_utf8(name.native()))
    return fail("Не удалось создать временную метку.");
  // With the marker `m`, the files are m.rvt, m-compact.rvt and m-source.rvt, the wall's tag is
  // "k7v:m" and the opening's key is "m-cut".
  const std::string marker = name.native();
  const fs::path working = folder.path / (marker + ".rvt");
  const fs::path compact = folder.path / (marker + "-compact.rvt");
  const fs::path source_copy = folder.path / (marker + "-source.rvt");
  const std::string scratch_tag = "k7v:" + marker;
  const std::string opening_key = marker + "-cut";

  auto tagged = tag_scratch_wall(source, request.wall_id, scratch_tag);
  if (!tagged) return Fail(std::move(tagged.error()));
  std::optional<std::string> stale_key;
  // A wall whose comment already begins with "k7v:" keeps it and is addressed by the key it holds:
  // "k7v:abc" gives "abc". The source is then written unchanged, as a new tag would replace that
  // key. A bare "k7v:" holds no key, so such a wall is tagged with the marker like any other.
  if (tagged->previous_comment && tagged->previous_comment->starts_with("k7v:") &&
      tagged->previous_comment->size() > 4)
    stale_key = tagged->previous_comment->substr(4);
  const std::string host_key = stale_key.value_or(marker);

  if (auto written =
          write_file(working, stale_key ? source : std::span<const std::uint8_t>(tagged->bytes));
      !written)
    return Fail(std::move(written.error()));
  auto cut = run_cut_in_working_copy(working, request, scratch_tag, stale_key.has_value(), host_key,
                                     opening_key, control);
  if (!cut) return Fail(std::move(cut.error()));

  auto working_text = path_text(working);
  auto compact_text = path_text(compact);
  if (!working_text || !compact_text) return fail(kK7vPathNotUtf8);
  JsonObject detach;
  detach.insert("path", JsonValue(*compact_text));
  detach.insert("source", JsonValue(*working_text));
  auto detached = k7v_call("doc/detach-copy", detach, control);
  if (!detached) return Fail(std::move(detached.error()));
  // The path must be the one asked for because `compact` is read from disk below, and its bytes,
  // not the working copy's, become the result.
  if (!same_file(detached->find("path"), compact) || !is_false(detached->find("workshared")))
    return fail("Revit не подтвердил автономную копию проекта.");

  std::vector<quelmar::RecordEdit> restores;
  // The opening is new and so has no earlier comment to bring back, hence the empty value.
  restores.push_back(
      restore_native_comments_edit(cut->opening_id, "k7v:" + opening_key, std::nullopt, false));
  // Unset for a stale key, where the wall's comment was not replaced. Otherwise the old comment is
  // read from a fresh copy of the source, since the working copy holds the tag in its place.
  if (cut->comment_parameter) {
    if (auto written = write_file(source_copy, source); !written)
      return Fail(std::move(written.error()));
    auto previous =
        read_source_comment_via_k7v(source_copy, request.wall_id, *cut->comment_parameter, control);
    if (!previous) return Fail(std::move(previous.error()));
    restores.push_back(
        restore_native_comments_edit(request.wall_id, scratch_tag, std::move(*previous), true));
  }
  auto compact_bytes = read_file(compact);
  if (!compact_bytes) return Fail(std::move(compact_bytes.error()));
  // The edits for the opening and the wall are applied together to the bytes in memory, after
  // Revit's last call, and what comes out is the file handed to the caller.
  auto restored = apply_comment_edits(*compact_bytes, std::move(restores));
  if (!restored) return Fail(std::move(restored.error()));
  return NativeCutResult{std::move(*restored), cut->opening_id};
}

}  // namespace dorvek
