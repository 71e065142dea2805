// The review history across saves of the model: issues made before a save
// stay usable after the file is reopened, an untitled project's issues move
// under its first path, and every refusal leaves the history as it was.
// The written history is read back with python3's json and hashlib.

#include "src/review_issues/review_saves.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "quelmar/container/crc32.hpp"
#include "src/json/document.hpp"
#include "src/model/model.hpp"
#include "src/review_issues/issue_lifecycle.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string here, so a comparison proves something only
// when the text taken beforehand came from a file that existed.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

Element element(ElementId id, std::string ifc) {
  Element out;
  out.id = id;
  out.ifc = std::move(ifc);
  return out;
}

// The class is taken from the caller and never looked up in the model, so a test can anchor an
// issue to a class the element doesn't have.
ElementsAnchor on_elements(std::initializer_list<std::pair<std::int64_t, const char*>> ids) {
  ElementsAnchor anchor;
  for (const auto& [id, ifc] : ids) {
    ElementContext context;
    context.id = id;
    context.ifc = ifc;
    anchor.elements.push_back(context);
  }
  return anchor;
}

ViewContext plan_view() {
  ViewContext view;
  view.kind = "plan";
  view.name = "Уровень 1";
  return view;
}

// Python's own reading of the history: the keys a record must have, each
// claim digest, and the source id of every issue moved to the saved bytes.
constexpr std::string_view kHistoryCheck = R"(
import hashlib, json, sys
history = json.load(open(sys.argv[1], encoding="utf-8"))
saved = hashlib.sha256(open(sys.argv[2], "rb").read()).hexdigest()
moved = set(int(i) for i in sys.argv[3].split(",") if i)
assert set(history) >= {"schema_version", "model_id", "next_id", "issues"}, sorted(history)
assert history["schema_version"] == (2 if history.get("protected_claims") else 1)
ids = [issue["id"] for issue in history["issues"]]
assert ids == sorted(ids) and all(0 < i < history["next_id"] for i in ids), ids
keys = ["id", "version", "status", "text", "source", "anchor", "view", "source_id",
        "document_token", "model_revision", "created_ms", "updated_ms"]
for issue in history["issues"]:
    assert all(k in issue for k in keys), sorted(issue)
    assert (issue["source_id"] == saved) == (issue["id"] in moved), (issue["id"], issue["source_id"])
tokens = dict(line.split() for line in open(sys.argv[4])) if len(sys.argv) > 4 else {}
assert set(history.get("protected_claims", {})) == set(tokens), sorted(tokens)
for key, claim in history.get("protected_claims", {}).items():
    assert bytes(claim["digest"]) == hashlib.sha256(tokens[key].encode()).digest(), key
)";

// Each test starts from a fresh directory, a model with elements 7, 8 and 9, and a file already
// saved. `slot` starts empty; a test fills it with the store it opens, and the save steps then
// work on that store.
class ReviewSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files; the
    // removal below clears what an earlier run with the same id left.
    dir = fs::temp_directory_path() / ("dorvek_review_saves_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "project");
    ::setenv("DORVEK_REVIEW_DIR", (dir / "reviews").c_str(), 1);
    model.elements[7] = element(7, "IFCWALL");
    model.elements[8] = element(8, "IFCSLAB");
    model.elements[9] = element(9, "IFCDOOR");
    // The model's own bytes match the file written next, so the first source id is the same
    // whether it is taken from the disk or from these bytes.
    model.source = quelmar::SharedBytes(bytes_of("первая версия"));
    write_saved("первая версия");
  }
  void TearDown() override {
    ::unsetenv("DORVEK_REVIEW_DIR");
    fs::remove_all(dir);
  }

  // The model saved into its own file as `text`.
  std::string write_saved(std::string_view text) {
    model.path = dir / "project" / "дом.rvt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before anyone reads it back.
    std::ofstream(*model.path, std::ios::binary) << text;
    const auto bytes = bytes_of(text);
    // The stamp has to describe the bytes just written: the file on disk supplies the source id
    // only while its length and CRC-32 match this record.
    model.saved_file = SavedFile{bytes.size(), quelmar::crc32(bytes)};
    return revision_digest(bytes);
  }

  // Ctrl+S: the lock before the write, the revision after it.
  std::expected<void, std::string> save_as_own_file(std::string_view text) {
    // A refused lock returns before anything is written, so the file and its stamp still agree
    // with the history.
    auto locked = ReviewStore::lock_for_save(slot, model);
    if (!locked) return std::unexpected(locked.error());
    const std::string digest = write_saved(text);
    return update_review_after_save(slot, model, SavedInto::OwnFile, std::move(*locked), digest);
  }

  // Returns 0 only when every assertion in the script holds. `moved` is a comma-separated list of
  // issue ids and works both ways: a listed issue must carry the digest of the saved file, and an
  // unlisted one must not. Without `tokens` the script expects a history with no protected claims.
  int python_check(const fs::path& history, const std::string& moved,
                   const std::string& tokens = "") {
    const fs::path script = dir / "check.py";
    std::ofstream(script) << kHistoryCheck;
    // The quotes also keep an empty `moved` as an argument of its own, so the tokens file stays in
    // fourth place.
    std::string command = "python3 '" + script.string() + "' '" + history.string() + "' '" +
                          *model.path + "' '" + moved + "'";
    if (!tokens.empty()) {
      std::ofstream(dir / "tokens") << tokens;
      command += " '" + (dir / "tokens").string() + "'";
    }
    return std::system(command.c_str());
  }

  fs::path dir;
  Model model;
  std::optional<ReviewStore> slot;
};

// Five issues meet one save, each with a different anchor or state, and the expectations show
// which of them follow the document to its new content. The second half claims them from a
// separately opened document, which is what a restart amounts to.
TEST_F(ReviewSaves, IssuesMadeBeforeASaveAreClaimedAfterReopening) {
  auto opened = ReviewStore::open_for_document(model);
  ASSERT_TRUE(opened) << opened.error();
  slot = std::move(*opened);
  // The source of a file saved and unchanged is the digest of its bytes.
  EXPECT_EQ(slot->source_id, revision_digest(bytes_of("первая версия")));

  // This refers to the store inside `slot` and is used again after the save, so it relies on a
  // save into the model's own file keeping that store in place.
  ReviewStore& store = *slot;
  const auto make = [&](Anchor anchor) {
    auto made = create_issue(store, "Проверить", std::move(anchor), plan_view(), 1, "text", true);
    EXPECT_TRUE(made) << made.error();
  };
  make(on_elements({{7, "IFCWALL"}}));                  // 1: still there
  make(on_elements({{8, "IFCSLAB"}, {9, "IFCDOOR"}}));  // 2: the door is deleted before the save
  make(AreaAnchor{{0, 0, 0}, {1, 1, 1}, {}, {}});       // 3: an area alone
  make(on_elements({{7, "IFCWALL"}}));                  // 4: claimed before the save
  make(on_elements({{8, "IFCWALL"}}));                  // 5: the element changed its class
  ASSERT_TRUE(claim_issue(store, 4, 1, true));
  // The order matters: issue 2 is created while the door exists, and the save then finds its
  // anchor naming an element the model no longer has.
  model.elements.erase(9);

  ASSERT_TRUE(save_as_own_file("вторая версия")) << "the save's review step";
  const std::string saved = revision_digest(bytes_of("вторая версия"));
  EXPECT_EQ(slot->source_id, saved);
  const Database& db = slot->database;
  EXPECT_EQ(db.issues[0].source_id, saved);
  // One of the two anchored elements is still there, but that isn't enough: an issue moves only
  // when its whole anchor still holds.
  EXPECT_NE(db.issues[1].source_id, saved) << "a deleted element needs re-anchoring";
  EXPECT_EQ(db.issues[2].source_id, saved);
  EXPECT_EQ(db.issues[3].status, IssueStatus::Queued) << "a claim of the old content is void";
  // The claim was made on version 1; the claim and its undoing together bring the issue to 3.
  // Moving to a new source alone doesn't count as a change, since issues 1 and 3 are claimed below
  // at version 1.
  EXPECT_EQ(db.issues[3].version, 3u);
  EXPECT_FALSE(db.issues[3].claim_document_token);
  // Element 8 exists, but the model has it as IFCSLAB while the anchor says IFCWALL, so a matching
  // id doesn't carry the issue over.
  EXPECT_NE(db.issues[4].source_id, saved);
  EXPECT_TRUE(db.protected_claims.empty());
  EXPECT_EQ(python_check(slot->path, "1,3,4"), 0);

  // The file opened again is another document with the same content.
  Model reopened;
  // The fields are carried over one by one because a copy of the whole model would share its
  // document identity, and with it the token. The source bytes are left out, so the id expected
  // below has to come from the file on disk.
  reopened.path = model.path;
  reopened.saved_file = model.saved_file;
  reopened.elements = model.elements;
  auto again = ReviewStore::open_for_document(reopened);
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(again->document_token, store.document_token);
  EXPECT_EQ(again->source_id, saved);
  std::string tokens;  // "<id> <token>" lines for the digest check
  for (const auto& [id, version] :
       {std::pair<std::uint64_t, std::uint64_t>{1, 1}, {3, 1}, {4, 3}}) {
    auto claimed = claim_issue(*again, id, version, true);
    ASSERT_TRUE(claimed) << "issue " << id << ": " << claimed.error();
    ASSERT_TRUE(claimed->second);
    // The history keeps only a SHA-256 digest of each token, so the plain tokens are collected
    // here for the script to hash and compare.
    tokens += std::to_string(id) + " " + *claimed->second + "\n";
  }
  // Issue 2 kept the source id of the first version, so its claim is refused although the version
  // number is right.
  auto stale = claim_issue(*again, 2, 1, true);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(),
            "The model source changed. Capture the anchor again before applying this issue.");
  EXPECT_EQ(python_check(again->path, "1,3,4", tokens), 0);
}

TEST_F(ReviewSaves, SavingTheSameBytesAgainChangesNothing) {
  auto opened = ReviewStore::open_for_document(model);
  ASSERT_TRUE(opened);
  slot = std::move(*opened);
  ASSERT_TRUE(create_issue(*slot, "Проверить", on_elements({{7, "IFCWALL"}}), plan_view(), 1,
                           "text", true));
  // The whole text is compared, so even a rewrite that changed just a version or a time would
  // show.
  const std::string before = file_text(slot->path);
  const std::string source = slot->source_id;
  ASSERT_TRUE(save_as_own_file("первая версия"));
  EXPECT_EQ(slot->source_id, source);
  EXPECT_EQ(file_text(slot->path), before);
}

// Refusals come from three sides: a lock held elsewhere, an outdated version number, and save
// steps called with the wrong lock, path or store. After each case in the table the history file
// must be byte for byte what it was.
TEST_F(ReviewSaves, ASaveRefusedByTheHistoryLeavesItAsItWas) {
  auto opened = ReviewStore::open_for_document(model);
  ASSERT_TRUE(opened);
  slot = std::move(*opened);
  ASSERT_TRUE(create_issue(*slot, "Проверить", on_elements({{7, "IFCWALL"}}), plan_view(), 1,
                           "text", true));
  const std::string before = file_text(slot->path);

  // Another editor process holds the history.
  fs::path lock_file = slot->path;
  // The lock file lies beside the history under the same name with another extension. It is opened
  // without O_CREAT, so the store must already have made it.
  lock_file.replace_extension("lock");
  const int other = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // A flock belongs to the open file description, so this second descriptor blocks the store just
  // as another process would, although both are in one process.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  auto busy = ReviewStore::lock_for_save(slot, model);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(),
            "Review history is busy: lock acquisition failed because the operation would block");
  // Edits go through the same lock as saves and therefore report the same text.
  auto busy_edit = edit_issue(*slot, 1, 1, "Другой текст");
  ASSERT_FALSE(busy_edit);
  EXPECT_EQ(busy_edit.error(), busy.error());
  ::close(other);

  // A stale version from the other process.
  auto stale = edit_issue(*slot, 1, 7, "Другой текст");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "Review issue 1 changed (expected version 7, current 1).");

  struct Case {
    const char* what;
    std::function<std::expected<void, std::string>()> step;
    std::string error;
  };
  // The steps share one `slot` by reference. Since each must be refused without effect, no case
  // depends on the one before it.
  const std::vector<Case> cases = {
      {"no lock taken before the write",
       [&] { return update_review_after_save(slot, model, SavedInto::OwnFile, std::nullopt, "x"); },
       "Review save lock unavailable."},
      {"the lock of another history",
       [&] {
         // Only the path differs in this copy, so the lock taken from it is a real one, held for a
         // different history.
         ReviewStore other_store = *slot;
         other_store.path = dir / "reviews" / "other.json";
         auto held = other_store.lock();
         // A failure to take this lock returns a text other than the expected one, so the case
         // can't pass for the wrong reason.
         if (!held) return std::expected<void, std::string>(std::unexpected(held.error()));
         return slot->record_saved_revision(model, "x", std::move(*held));
       },
       "The review document changed before its save completed."},
      {"a model without a path",
       [&] {
         Model untitled;
         return register_saved_revision(untitled, "x");
       },
       "Missing saved model path."},
      {"adoption of a store that has a path",
       [&]() -> std::expected<void, std::string> {
         // Adoption returns a store on success; only the outcome matters here, so it is reduced to
         // the result type the table uses.
         auto adopted = slot->adopt_unsaved_history(model);
         if (!adopted) return std::unexpected(adopted.error());
         return {};
       },
       "Expected the first save of an untitled document."},
  };
  for (const Case& c : cases) {
    auto refused = c.step();
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error(), c.error) << c.what;
    EXPECT_EQ(file_text(slot->path), before) << c.what;
  }
}

// Follows an untitled history through its first save, then tries the adoption twice more: once
// where the target came from this very history, and once where it came from another.
TEST_F(ReviewSaves, AnUntitledHistoryMovesUnderItsFirstPathOnce) {
  model.path.reset();
  model.saved_file.reset();
  auto opened = ReviewStore::open_for_document(model);
  ASSERT_TRUE(opened) << opened.error();
  slot = std::move(*opened);
  // The key and, further down, the file are noted now, because the adoption replaces the store in
  // `slot` with the one of the saved path.
  const std::string untitled_key = slot->model_id();
  ASSERT_TRUE(untitled_key.starts_with("unsaved-"));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(create_issue(*slot, "Проверить", on_elements({{7, "IFCWALL"}}), plan_view(), 1,
                             "text", true));
  ASSERT_TRUE(claim_issue(*slot, 3, 1, true));
  const fs::path untitled_file = slot->path;
  const std::string untitled_text = file_text(untitled_file);

  // This gives the model its first path, which the adoption needs to know where the history goes.
  // No lock is passed along, unlike a save into the model's own file, which is refused without
  // one.
  const std::string digest = write_saved("первое сохранение");
  auto adopted = update_review_after_save(slot, model, SavedInto::FirstFile, std::nullopt, digest);
  ASSERT_TRUE(adopted) << adopted.error();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->model_id(), review_file_key(*normalize_review_path(*model.path)));
  EXPECT_EQ(slot->database.adopted_from, untitled_key);
  ASSERT_EQ(slot->database.issues.size(), 3u);
  EXPECT_EQ(slot->database.next_id, 4u);
  EXPECT_EQ(slot->database.issues[2].status, IssueStatus::Queued);
  // The claim on issue 3 is undone by the move as by any save with new content: version 1 when
  // claimed, 3 afterwards.
  EXPECT_EQ(slot->database.issues[2].version, 3u);
  EXPECT_EQ(file_text(untitled_file), untitled_text) << "the untitled history is left as it was";
  EXPECT_EQ(python_check(slot->path, "1,2,3"), 0);
  auto next =
      create_issue(*slot, "Ещё", on_elements({{8, "IFCSLAB"}}), plan_view(), 2, "text", false);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id, 4u) << "ids go on from the untitled history";
  EXPECT_EQ(next->source_id, digest);

  // Adopting again is a write of what is there, never a second move.
  ReviewStore untitled = *slot;
  // A copy with its path and model id set back plays the untitled store for a second attempt.
  untitled.path = untitled_file;
  untitled.database.model_id = untitled_key;
  const std::string saved_text = file_text(slot->path);
  auto twice = untitled.adopt_unsaved_history(model);
  ASSERT_TRUE(twice) << twice.error();
  // Three issues that moved and the one created since; a second move would have changed this
  // number or the file text.
  EXPECT_EQ(twice->database.issues.size(), 4u);
  EXPECT_EQ(file_text(slot->path), saved_text);

  // A path with a history of its own keeps it.
  slot->database.adopted_from = "unsaved-other";
  ASSERT_TRUE(save_review_history(slot->path, slot->database));
  auto refused = untitled.adopt_unsaved_history(model);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The saved path already has review history.");
}

// Every record a history can hold, written as the store writes it and read
// by python3 against the key tables the file format documents: each key in
// its place, none unknown, none missing, the left-out ones left out.
TEST_F(ReviewSaves, TheWrittenHistoryHoldsTheDocumentedKeys) {
  auto opened = ReviewStore::open_for_document(model);
  ASSERT_TRUE(opened) << opened.error();
  // The records are filled in by hand and saved directly, so one file can show a queued, a claimed
  // and a rejected issue and all three anchor kinds without the calls that lead there.
  Database db = opened->database;
  db.adopted_from = "unsaved-1-2-0";
  const auto issue_on = [&](std::uint64_t id, Anchor anchor, IssueStatus status) {
    Issue issue;
    issue.id = id;
    issue.version = 2;
    issue.status = status;
    issue.text = "Проверить";
    issue.source = "text";
    issue.anchor = std::move(anchor);
    issue.view = plan_view();
    issue.source_id = opened->source_id;
    issue.document_token = opened->document_token;
    issue.created_ms = issue.updated_ms = 1000;
    return issue;
  };
  LinkedElementAnchor linked;
  linked.link_id = "link-1";
  linked.source_model = "соседний.rvt";
  linked.source_element_id = 42;
  linked.identity = "7";
  linked.name = "Стена";
  linked.category = "Walls";
  linked.max_m = {1, 2, 3};
  ElementsAnchor elements = on_elements({{7, "IFCWALL"}, {-5, "IFCDOOR"}});
  // Only the first element gets a level and a box, so the file shows the optional keys both
  // present and left out.
  elements.elements[0].level_id = 3;
  elements.elements[0].min_m = PointM{0, 0, 0};
  elements.elements[0].max_m = PointM{1, 1, 1};
  db.issues.push_back(issue_on(1, linked, IssueStatus::Queued));
  db.issues.push_back(issue_on(2, elements, IssueStatus::Processing));
  db.issues[1].claim_document_token = opened->document_token;
  db.issues.push_back(
      issue_on(3, AreaAnchor{{0, 0, 0}, {2, 2, 0}, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {7}},
               IssueStatus::Rejected));
  db.issues[2].result = "Стена несущая";
  // Issues 1 and 2 keep the plain view, so the extra view keys must appear for this issue alone.
  db.issues[2].view.view_id = 12;
  db.issues[2].view.level_elevation_m = 3.5;
  db.issues[2].view.axes = {"А", "1"};
  db.issues[2].view.camera = *json::parse_json_text(R"({"yaw_rad":0.5,"orthographic":true})");
  db.next_id = 4;
  db.protected_claims[2] = ProtectedClaim{2, {}};
  // Version 2 goes with a history that has protected claims; kHistoryCheck above expects 1 for one
  // without.
  db.schema_version = 2;
  ASSERT_TRUE(save_review_history(opened->path, db));
  const std::string command = "python3 '" + std::string(DORVEK_REVIEW_HISTORY_CHECK) + "' '" +
                              std::string(DORVEK_REVIEW_HISTORY_FORMAT) + "' '" +
                              opened->path.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ReviewSaves, IssuesOfTheEarlierSourceFormMoveOnceWhenTheStoreOpens) {
  // A history written by an earlier editor: its source ids are the stamp
  // form of this very file.
  auto opened = ReviewStore::open_for_document(model);
  ASSERT_TRUE(opened);
  Database db = opened->database;
  Issue old;
  old.id = 1;
  old.version = 1;
  old.status = IssueStatus::Queued;
  old.text = "Проверить";
  old.source = "text";
  old.anchor = on_elements({{7, "IFCWALL"}});
  old.view = plan_view();
  // Computed from the same saved length and CRC-32 the store will see on opening, so the two forms
  // can be matched.
  old.source_id = stamp_review_source_id(model);
  old.document_token = "1-2-3";
  // Differs from the first only in id and source, so its staying put shows that the source id
  // alone decides what moves.
  Issue other = old;
  other.id = 2;
  other.source_id = std::string(64, 'a');  // some other content
  db.issues = {old, other};
  db.next_id = 3;
  ASSERT_TRUE(save_review_history(opened->path, db));

  auto moved = ReviewStore::open_for_document(model);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->database.issues[0].source_id, moved->source_id);
  EXPECT_EQ(moved->database.issues[1].source_id, std::string(64, 'a'));
  EXPECT_EQ(python_check(moved->path, "1"), 0);
  // The claim still names version 1, so the move left the version alone.
  EXPECT_TRUE(claim_issue(*moved, 1, 1, false));
}

// The bytes in memory and the bytes on disk differ on purpose, so each digest tells which of the
// two was read.
TEST(ReviewSource, OneDocumentOneTokenAndTheSourceFollowsTheSavedFile) {
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_review_src_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "a.rvt";
  std::ofstream(file, std::ios::binary) << "saved";
  Model model;
  model.source = quelmar::SharedBytes(bytes_of("baseline"));
  model.path = file;
  model.saved_file = SavedFile{5, quelmar::crc32(bytes_of("saved"))};
  Model copy = model;  // the save's copy is the same document
  Model other;
  const std::string path = file.string();

  auto first = build_review_source(model, path);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->source_id, revision_digest(bytes_of("saved")));
  EXPECT_EQ(review_document_token(copy), first->document_token);
  EXPECT_NE(review_document_token(other), first->document_token);

  // Changed on disk after the save: the bytes the model was read from.
  std::ofstream(file, std::ios::binary) << "SAVED";
  Model fresh = model;
  // `model` already has a digest cached for this path. A new identity starts with an empty cache,
  // so the file is looked at again; "SAVED" has the recorded length of 5, and only the CRC-32
  // gives the change away.
  fresh.document_identity = DocumentIdentity();
  auto changed = build_review_source(fresh, path);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->source_id, revision_digest(bytes_of("baseline")));
  // A digest handed in by a save is what later calls return.
  ASSERT_TRUE(build_review_source(model, path, std::string("given")));
  // "given" is no digest of anything, so getting it back proves the cached value is returned
  // without reading the file.
  EXPECT_EQ(build_review_source(model, path)->source_id, "given");
  EXPECT_EQ(build_review_source(model, std::nullopt)->source_id,
            revision_digest(bytes_of("baseline")));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
