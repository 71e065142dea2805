#include "src/plugins/folder_copy.hpp"

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <vector>

#include "src/files/temp_file.hpp"
#include "src/i18n/tr.hpp"
#include "src/plugins/plugin_paths.hpp"

namespace dorvek {

namespace fs = std::filesystem;

namespace {

// Links that lead back into the tree can multiply it (every folder linked
// twice from the one above doubles it per level); a real add-in folder holds
// a few hundred files.
constexpr std::size_t kMaxCopiedEntries = 20'000;

std::string with_reason(const fs::path& path, const std::error_code& error) {
  return path_display(path) + ": " + error.message();
}

std::string with_reason(const fs::path& path, std::errc error) {
  return with_reason(path, std::make_error_code(error));
}

// Whether canonical `inner` is `outer` or lies below it, component by
// component.
bool inside_or_same(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

struct PlannedEntry {
  fs::path from;      // what is read: the entry, or where its link leads
  fs::path relative;  // below the target
  bool folder = false;
};

// Everything the copy will make, found before anything is written.
class CopyPlan {
 public:
  explicit CopyPlan(fs::path root) : root_(std::move(root)) { walking_.push_back(root_); }

  std::expected<void, std::string> walk(const fs::path& folder, const fs::path& relative) {
    std::error_code error;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      children.push_back(it->path());
    if (error) return std::unexpected(with_reason(folder, error));
    std::ranges::sort(children);
    for (const fs::path& child : children) {
      if (entries_.size() >= kMaxCopiedEntries)
        return std::unexpected(tr_format("{0}: в папке больше {1} файлов и папок",
                                         path_display(root_), kMaxCopiedEntries));
      fs::file_status status = fs::symlink_status(child, error);
      if (error) return std::unexpected(with_reason(child, error));
      fs::path from = child;
      const bool linked = fs::is_symlink(status);
      if (linked) {
        from = fs::canonical(child, error);
        if (error) return std::unexpected(with_reason(child, error));
        if (!inside_or_same(from, root_))
          return std::unexpected(
              tr_format("{0}: ссылка ведёт за пределы копируемой папки", path_display(child)));
        status = fs::status(from, error);
        if (error) return std::unexpected(with_reason(child, error));
      }
      const fs::path below = relative / child.filename();
      if (fs::is_directory(status)) {
        // `from` is canonical when it came through a link, and so is every
        // folder reached below a canonical one without a link.
        const fs::path real = linked ? from : walking_.back() / child.filename();
        if (std::ranges::find(walking_, real) != walking_.end())
          return std::unexpected(with_reason(child, std::errc::too_many_symbolic_link_levels));
        entries_.push_back({from, below, true});
        walking_.push_back(real);
        if (auto walked = walk(from, below); !walked) return walked;
        walking_.pop_back();
      } else if (fs::is_regular_file(status)) {
        entries_.push_back({from, below, false});
      } else {
        return std::unexpected(tr_format("{0}: не обычный файл и не папка", path_display(child)));
      }
    }
    return {};
  }

  const std::vector<PlannedEntry>& entries() const { return entries_; }

 private:
  fs::path root_;
  std::vector<fs::path> walking_;  // the canonical folders open above: a loop returns to one
  std::vector<PlannedEntry> entries_;
};

// What the copy changed in the target, so that a failure can take it back.
class CopyJournal {
 public:
  CopyJournal() = default;
  CopyJournal(const CopyJournal&) = delete;
  CopyJournal& operator=(const CopyJournal&) = delete;
  ~CopyJournal() {
    if (!kept_) take_back();
  }

  void made(fs::path path) { steps_.push_back({std::move(path), {}}); }
  void replaced(fs::path path, fs::path old_copy) {
    steps_.push_back({std::move(path), std::move(old_copy)});
  }

  // The copy is whole: the replaced files' old contents go.
  void keep() {
    kept_ = true;
    std::error_code ignored;
    for (const Step& step : steps_)
      if (!step.old_copy.empty()) fs::remove(step.old_copy, ignored);
  }

 private:
  struct Step {
    fs::path path;
    fs::path old_copy;  // empty: the copy made `path`
  };

  // Newest first, so that every folder is empty when its turn comes.
  void take_back() {
    std::error_code ignored;
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
      if (step->old_copy.empty())
        fs::remove(step->path, ignored);
      else
        fs::rename(step->old_copy, step->path, ignored);
    }
  }

  std::vector<Step> steps_;
  bool kept_ = false;
};

// Creates `folder` and its missing parents, each one journaled.
std::expected<void, std::string> make_folders(const fs::path& folder, CopyJournal& journal) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    const fs::file_status status = fs::status(at, error);
    if (fs::exists(status)) {
      if (!fs::is_directory(status))
        return std::unexpected(with_reason(at, std::errc::not_a_directory));
      break;
    }
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    fs::create_directory(*at, error);
    if (error) return std::unexpected(with_reason(*at, error));
    journal.made(*at);
  }
  return {};
}

// Puts a copy of `from` at `destination` in one rename; an older file there
// keeps a second name until the whole copy is done.
std::expected<void, std::string> place_file(const fs::path& from, const fs::path& destination,
                                            const FolderFileCopier& copy_file,
                                            CopyJournal& journal) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(destination, error);
  const bool exists = fs::exists(status);
  if (fs::is_directory(status))
    return std::unexpected(with_reason(destination, std::errc::is_a_directory));
  if (exists && !fs::is_regular_file(status))
    return std::unexpected(tr_format("{0}: не обычный файл и не папка", path_display(destination)));
  const fs::path folder = destination.parent_path();
  auto temp = TempFile::create(folder);
  if (!temp) return std::unexpected(temp.error());
  if (auto copied = copy_file(from, temp->path()); !copied) return copied;
  fs::path old_copy;
  if (exists) {
    auto linked = link_under_temp_name(destination, folder);
    if (!linked) return std::unexpected(linked.error());
    old_copy = *linked;
  }
  fs::rename(temp->path(), destination, error);
  if (error) {
    std::error_code ignored;
    if (!old_copy.empty()) fs::remove(old_copy, ignored);
    return std::unexpected(with_reason(destination, error));
  }
  temp->committed();
  if (exists)
    journal.replaced(destination, old_copy);
  else
    journal.made(destination);
  return {};
}

std::expected<void, std::string> copy_with_system(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) return std::unexpected(with_reason(from, error));
  return {};
}

}  // namespace

std::expected<void, std::string> copy_dir_recursive(const fs::path& source,
                                                    const fs::path& target) {
  return copy_dir_recursive(source, target, copy_with_system);
}

std::expected<void, std::string> copy_dir_recursive(const fs::path& source, const fs::path& target,
                                                    const FolderFileCopier& copy_file) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(source, error);
  if (error) return std::unexpected(with_reason(source, error));
  if (fs::is_symlink(status))
    return std::unexpected(tr_format("{0}: копируемая папка — ссылка", path_display(source)));
  if (!fs::is_directory(status))
    return std::unexpected(with_reason(source, std::errc::not_a_directory));
  const fs::path root = fs::canonical(source, error);
  if (error) return std::unexpected(with_reason(source, error));
  const fs::path target_real = fs::weakly_canonical(fs::absolute(target), error);
  if (error) return std::unexpected(with_reason(target, error));
  if (inside_or_same(target_real, root))
    return std::unexpected(
        tr_format("{0}: папку нельзя копировать в неё саму", path_display(target)));

  CopyPlan plan(root);
  if (auto walked = plan.walk(root, {}); !walked) return walked;

  CopyJournal journal;
  if (auto made = make_folders(target, journal); !made) return made;
  for (const PlannedEntry& entry : plan.entries()) {
    const fs::path destination = target / entry.relative;
    if (entry.folder) {
      const fs::file_status there = fs::symlink_status(destination, error);
      if (fs::is_directory(there)) continue;
      if (fs::exists(there))
        return std::unexpected(with_reason(destination, std::errc::not_a_directory));
      fs::create_directory(destination, error);
      if (error) return std::unexpected(with_reason(destination, error));
      journal.made(destination);
    } else if (auto placed = place_file(entry.from, destination, copy_file, journal); !placed) {
      return placed;
    }
  }
  journal.keep();
  return {};
}

}  // namespace dorvek
