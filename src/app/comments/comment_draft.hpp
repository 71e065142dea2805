#pragma once

// The comment being written in the window: its anchor with the view it was
// taken in, its text and the panel's state around it. Plain data the
// application object holds; these operations only change the draft.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "src/app/commands/command.hpp"
#include "src/review_issues/anchor.hpp"

namespace dorvek {

// The four comment commands of the ribbon, the keyboard and the panel.
using commands::CommentCommand;

struct IssueEditing {
  std::uint64_t id = 0;
  std::uint64_t version = 0;
  friend bool operator==(const IssueEditing&, const IssueEditing&) = default;
};

struct DraftAnchor {
  ViewContext view;
  Anchor anchor;
  friend bool operator==(const DraftAnchor&, const DraftAnchor&) = default;
};

struct CommentDraft {
  std::optional<IssueEditing> editing;
  std::optional<DraftAnchor> anchor;
  std::uint64_t model_revision = 0;  // of the model when the anchor was taken
  std::string text;
  bool voice_input = false;
  bool focus_request = false;
  bool dictation_request = false;
  std::optional<std::uint64_t> focused_issue;
  std::optional<std::string> panel_message;
  std::optional<std::string> anchor_message;
  std::optional<std::chrono::steady_clock::time_point> last_reload;
  std::set<std::int64_t> selection_snapshot;
  bool panel_open = false;
  bool pick_mode = false;
  // The height each issue card took when last drawn (points, with the space
  // after it): a card scrolled out of the panel's view only reserves it, so
  // a long list costs the frame only the cards that show.
  std::unordered_map<std::uint64_t, float> card_heights;
};

using AnchorCapture = std::expected<std::pair<Anchor, ViewContext>, std::string>;

// A refusal becomes the anchor message and nothing else changes; an anchor
// replaces the draft's, with the model revision and the selection it was
// taken with, and ends pick mode and the shown issue.
void apply_captured_anchor(CommentDraft& draft, AnchorCapture capture, std::uint64_t model_revision,
                           const std::set<std::int64_t>& selection);

// Keeps an untouched draft anchored to the selection: when the selection
// changed, a draft without both text and anchor follows it (through
// `capture_selection`), and an emptied selection drops an element anchor.
// Nothing follows in pick mode or while an issue is being edited.
void follow_selection(CommentDraft& draft, const std::set<std::int64_t>& selection,
                      std::uint64_t model_revision,
                      const std::function<AnchorCapture()>& capture_selection);

// What the window still has to do for a command once the draft took it.
enum class CommentCommandStep : std::uint8_t {
  Nothing,
  FollowSelection,
  CaptureSelection,
  CaptureSectionBox
};

// The draft's side of a comment command, with a model open: opens the panel
// and asks for a reload; during an edit only opening the panel goes on; a
// pick starts only on a plan or 3D tab.
CommentCommandStep start_comment_command(CommentDraft& draft, CommentCommand command,
                                         bool pick_tab);

// Back to the draft of a window that never wrote a comment.
void reset_comment_draft(CommentDraft& draft);

// The draft begun afresh in the panel, after a save or with "Отмена": no
// text, anchor, edit, focus, pick or voice input; the panel stays open with
// its messages and re-read time, so the user sees what the save did.
void restart_panel_draft(CommentDraft& draft);

// Whether the text is only white space.
bool blank_text(std::string_view text);

}  // namespace dorvek
