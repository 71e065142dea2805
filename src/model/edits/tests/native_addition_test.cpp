#include "src/model/edits/native_addition.hpp"

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

std::string text(std::string_view key) { return std::string(tr(key)); }

// A writer that hands the bytes back as they are and names ids the
// document does not have: enough for the commit's own checks.
NativeAdditionRequest pass_through(std::vector<ElementId> ids) {
  NativeAdditionRequest request;
  request.build =
      [ids](const quelmar::SharedBytes& bytes) -> std::expected<NativeAdditionBuild, std::string> {
    return NativeAdditionBuild{bytes, ids};
  };
  return request;
}

TEST(NativeAddition, RefusedOutsideRevit2023ProjectsAndOnAChangedJournal) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> version;
    std::string kind;
  };
  for (const Case& c : {Case{"2022 project", 2022, "rvt"}, Case{"2023 family", 2023, "rfa"},
                        Case{"no release", std::nullopt, "rvt"}}) {
    Model m = test::small_model();
    m.rvt_version = c.version;
    m.document_kind = c.kind;
    const auto refused = m.commit_native_addition(pass_through({999}));
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error(), text("Откройте проект RVT 2023.")) << c.what;
  }
  Model m = test::small_model();
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));
  NativeAdditionRequest request = pass_through({999});
  request.kind = NativeAdditionKind::SampleOpenings;
  request.commands = {edit::Move{10, 2, 0, 0}};
  const std::string digest = test::edit_digest(m);
  const auto refused = m.commit_native_addition(std::move(request));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), text("Изменилась последовательность команд нативной стены."));
  EXPECT_EQ(test::edit_digest(m), digest);
}

TEST(NativeAddition, OnlyTheNewestAdditionUndoes) {
  Model m = test::small_model();
  auto older = std::make_shared<const NativeAdditionRecord>(NativeAdditionRecord{{1}, {}});
  auto newer = std::make_shared<const NativeAdditionRecord>(NativeAdditionRecord{{2}, {}});
  m.native_additions = {older, newer};
  m.pre_addition_source = quelmar::SharedBytes();
  const std::string digest = test::edit_digest(m);
  EXPECT_FALSE(m.replay_undo_step(UndoStep{history::NativeAddition{older}}, false));
  EXPECT_EQ(m.native_additions.size(), 2u);
  EXPECT_EQ(test::edit_digest(m), digest);
  // A group holding the refused addition restores the whole model.
  history::StepGroup group;
  group.steps.push_back(UndoStep{history::ElementsChanged{{}, {10}, {}, {}}});
  group.steps.push_back(UndoStep{history::NativeAddition{older}});
  m.history->undo.push_back(UndoStep{std::move(group)});
  m.undo();
  EXPECT_EQ(m.history->undo.size(), 1u);
  EXPECT_TRUE(m.history->redo.empty());
  EXPECT_EQ(test::edit_digest(m), digest);
}

// On a real Revit 2023 project: a commit re-reads the document, keeps the
// edits made before it, and undoes and redoes as one step.
TEST(NativeAdditionCorpus, CommitUndoAndRedoOnARevit2023Project) {
  std::string name;
  for (const std::string& file : quelmar::corpus::corpus_files())
    if (file.starts_with("2023_") && file.ends_with(".rvt")) {
      name = file;
      break;
    }
  if (name.empty()) GTEST_SKIP() << "no Revit 2023 project";
  auto opened = Model::from_rvt_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)), name);
  ASSERT_TRUE(opened) << opened.error();
  Model& m = opened->first;
  ASSERT_EQ(m.rvt_version, 2023u);
  ElementId instance = 0;
  for (const auto& [id, e] : m.elements)
    if (e.insert && id > 0 && !m.pinned.contains(id)) {
      instance = id;
      break;
    }
  ASSERT_NE(instance, 0);
  const std::string as_opened = test::edit_digest(m);
  ASSERT_TRUE(m.apply_edit(edit::Move{instance, 2, 0, 0}));
  const std::string edited = test::edit_digest(m);
  const ElementId fresh = m.base->rbegin()->first + 1000;
  const auto ids = m.commit_native_addition(pass_through({fresh}));
  ASSERT_TRUE(ids) << ids.error();
  EXPECT_EQ(*ids, std::vector<ElementId>{fresh});
  EXPECT_EQ(m.native_additions.size(), 1u);
  EXPECT_TRUE(m.pre_addition_source.has_value());
  EXPECT_EQ(m.source_generation, 1u);
  EXPECT_EQ(test::edit_digest(m), edited);  // the move survives the re-read
  m.undo();
  EXPECT_TRUE(m.native_additions.empty());
  EXPECT_EQ(m.source_generation, 2u);
  EXPECT_EQ(test::edit_digest(m), edited);
  m.redo();
  EXPECT_EQ(m.native_additions.size(), 1u);
  m.undo();
  // The move was made on the document before the addition; it is taken back
  // on the document re-read since, to the model as opened.
  m.undo();
  EXPECT_EQ(m.journal.size(), 0u);
  EXPECT_EQ(test::edit_digest(m), as_opened);
  m.redo();
  EXPECT_EQ(test::edit_digest(m), edited);
}

}  // namespace
}  // namespace dorvek
