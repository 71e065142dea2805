#pragma once

// The links of the open project: other Revit files attached read-only, each
// read in the background with the model load job, compared with its last
// reading, and kept in the project's link registry (one record file per link
// in a folder of its own per host project, beside "registry.lock"), so that
// reopening the project brings its links back.
//
// Interface thread only; the reads run through the links' runner
// (link_read_runner.hpp) and hand back one finished reading each, taken in
// by the runner's owner: the window's job poll, or `poll` and `wait_idle`.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/json/value.hpp"
#include "src/linked_models/link_element_rows.hpp"
#include "src/linked_models/registry_record.hpp"

namespace dorvek {
struct LinkedElementAnchor;
}

namespace dorvek::links {

struct LinkRead;  // a background reading of the linked file (live_links.cpp)
class LinkReadRunner;

struct LiveLink {
  std::uint64_t revision = 0;
  std::map<std::int64_t, std::uint64_t> identities;
  Record record;  // as last written to the registry
  // The elements of the last finished reading; absent until one finishes.
  std::optional<LinkedElementList> elements;
  std::optional<std::string> error;  // the last reading's failure
  std::shared_ptr<LinkRead> read;    // the reading under way, if any
  // Whether the views draw the link's elements ("Показывать на виде");
  // a change is told to the views by bumping `LiveLinks::drawn_generation`.
  bool shown = true;

  bool loading() const { return read != nullptr; }
  // The reading's percentage while one is under way.
  std::optional<std::uint8_t> progress() const;
};

struct LiveLinks {
  std::optional<std::filesystem::path> host_path;
  std::map<std::string, LiveLink> links;
  // The shown linked element: link id and source element id.
  std::optional<std::pair<std::string, std::int64_t>> shown;
  // The folder of this host's link registry; absent when it cannot be used.
  std::optional<std::filesystem::path> registry_dir;
  std::optional<std::string> registry_error;  // the last registry read or write failure
  // Asks the interface thread for a frame (callable from any thread): each
  // reading calls it as it moves on and once it has finished, so an idle
  // window takes the reading in without a timer.
  std::function<void()> wake;
  // Where the readings run; threads of their own unless the window puts
  // its job board in place (before the first reading).
  std::shared_ptr<LinkReadRunner> runner;
  // Counts the changes of what the views draw of the links: a link's
  // elements read anew, a link shown, hidden, attached or detached, another
  // host bound.
  std::uint64_t drawn_generation = 0;

  LiveLinks();
  ~LiveLinks();
  // A reading under way answers to the object that started it.
  LiveLinks(const LiveLinks&) = delete;
  LiveLinks& operator=(const LiveLinks&) = delete;

  // Forgets the previous host's links and restores this host's from its
  // registry, starting a reading of each. Failures land in `registry_error`.
  void rebind(const std::filesystem::path& host);
  // Forgets the host and its links (no saved project is open).
  void unbind();
  // The project was saved under another name (Save As): the project at
  // `new_host` keeps these links. Their records replace the new host's
  // registry (it described the file that was replaced), the links stay in
  // the window with their readings, and later records go there. Gives the
  // failure shown to the user; the links stay bound to the new host anyway.
  std::optional<std::string> carry_to(const std::filesystem::path& new_host);
  // Whether any link is being read.
  bool any_loading() const;

  // Attaches `source` as a new link (no id) or re-reads / re-points the link
  // `id`; the reading runs in the background. Gives the link id, or the
  // refusal shown to the user.
  std::expected<std::string, std::string> attach(std::optional<std::string> id,
                                                 const std::filesystem::path& source);

  // Takes the link out of the project: its registry record goes (under the
  // registry's lock; refused when another window wrote it since this one
  // read it), then the link. Gives the refusal shown to the user: while it
  // is being read, without a registry, for an unknown id.
  std::optional<std::string> detach(const std::string& id);

  // Takes in every finished reading the runner holds: the link's new
  // elements, revision and comparison, written to the registry.
  void poll();
  // Blocks until no reading is under way (tests, the command line).
  void wait_idle();

  // The review anchor of one element of a loaded link: its boxes in metres
  // and its identity as decimal text; refused while the link is not loaded
  // as it stands, or when the element or its identity is gone.
  std::expected<LinkedElementAnchor, std::string> linked_element_anchor(
      const std::string& link_id, std::int64_t source_element_id) const;
};

// The ids of the link's elements that `query` (already lower-case; empty
// takes all) finds in the decimal id, the lower-case name or category, in
// ascending order: with `changed_only` those of the last comparison alone,
// else the present elements and the ones the last comparison found gone. A
// link not read yet has none.
std::vector<std::int64_t> link_element_ids(const LiveLink& link, std::string_view query,
                                           bool changed_only);

// DORVEK_LINKS_DIR when set and not empty, else the per-user data folder's
// "links"; the registry of a host is the sub-folder named by the SHA-256 of
// the host's normalised path. Absent when neither is known.
std::optional<std::filesystem::path> link_registry_dir(const std::filesystem::path& host);

// One of dorvek_list_links, dorvek_link_elements and dorvek_reload_link on
// the links of the bound host (finished readings are taken in first).
std::expected<json::JsonValue, std::string> link_tool_call(LiveLinks& links, std::string_view name,
                                                           const json::JsonValue& arguments);

// The box in metres (lowest x, y, z, highest x, y, z) of the anchored
// element, when its link is loaded and the element's identity still matches.
std::optional<std::array<double, 6>> resolve_linked_element_bounds(
    const LiveLinks& links, const LinkedElementAnchor& anchor);

}  // namespace dorvek::links
