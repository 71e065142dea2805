/*
 * Shows a file dialog by running zenity or kdialog and turning what the program prints into a
 * path. Opening and saving both go through `run`, which picks the program, has its argument list
 * built, waits for the child to end and then reads its output and exit status as a path or as
 * none. The one thing kept between calls is the last error text, under a mutex that is not held
 * while the dialog is open.
 */
#include "src/app/application/desktop_file_dialogs.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dorvek {
namespace {

// The glob of one extension in either case (the dialogs match case-sensitively,
// and Revit files often carry upper-case names).
std::string globs_of(const FileFilter& filter) {
  // An extension "rvt" gives "*.rvt *.RVT". Only ASCII letters are raised, so the bytes of other
  // UTF-8 characters stay as they are, and mixed case such as "Rvt" gets no glob unless it is
  // listed that way.
  std::string out;
  for (const std::string& ext : filter.extensions) {
    const std::string upper = [&] {
      std::string u = ext;
      for (char& c : u) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      return u;
    }();
    for (const std::string* e : {&ext, &upper}) {
      if (!out.empty()) out += ' ';
      out += "*." + *e;
    }
  }
  return out;
}

// A path found on PATH, as the dialog program is looked for.
bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // Without a colon left, `substr` takes the whole rest, so the last directory is tried before
    // the loop breaks. Empty entries are skipped.
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const std::string candidate = std::string(dir) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

struct Child {
  std::string printed;
  // Stays -1 when the program never started, which `dialog_answer` reads as no path.
  int status = -1;
  // Set only when the pipe or the start fails; a program that ran and exited with a failure leaves
  // it empty.
  std::string error;
};

// Runs `program` with `arguments`, stdout read into `printed`, stderr and
// stdin on /dev/null.
Child run_program(const std::string& program, const std::vector<std::string>& arguments) {
  Child child;
  int out[2];
  // Close-on-exec keeps both pipe ends out of programs started meanwhile by other threads, where a
  // stray write end would hold back the end of output. The child's stdout is a dup2 copy, which
  // does not carry the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    child.error = std::strerror(errno);
    return child;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The pointers borrow from `program` and `arguments`, which outlive the spawn call. The list
  // must end with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's own write end is closed before reading; left open, the loop below would never see
  // the end of output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    // posix_spawnp returns the error number instead of setting errno.
    child.error = std::strerror(spawned);
    return child;
  }
  // A path is short; more than this is not an answer worth reading.
  constexpr std::size_t kMostPrinted = 1 << 20;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the limit the output is still read but dropped, so the child cannot block on a full
    // pipe. The size is tested before the append, so up to 4095 bytes more than the limit may be
    // kept.
    if (child.printed.size() < kMostPrinted)
      child.printed.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  // Waiting comes after the output has ended: the other way round, a child with a full pipe and
  // this wait would hold each other up. It also reaps the child.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit status and counts as -1, the same as a cancel.
  child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return child;
}

}  // namespace

std::vector<std::string> dialog_arguments(DialogProgram program, const FileDialogRequest& request,
                                          bool save) {
  std::vector<std::string> args;
  if (program == DialogProgram::Zenity) {
    args.push_back("--file-selection");
    if (request.title) args.push_back("--title=" + *request.title);
    // A folder request takes no filters, so it returns early; when saving, `folder` is ignored.
    if (request.folder && !save) {
      args.push_back("--directory");
      return args;
    }
    if (save) {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
      if (request.suggested_name) args.push_back("--filename=" + *request.suggested_name);
    }
    // One argument for each filter, such as "--file-filter=Revit | *.rvt *.RVT".
    for (const FileFilter& f : request.filters)
      args.push_back("--file-filter=" + f.label + " | " + globs_of(f));
    return args;
  }
  if (request.title) args.insert(args.end(), {"--title", *request.title});
  if (request.folder && !save) {
    args.insert(args.end(), {"--getexistingdirectory", "."});
    return args;
  }
  // The start argument is positional, so "." fills it when there is no name; otherwise the filter
  // would be taken for it.
  args.push_back(save ? "--getsavefilename" : "--getopenfilename");
  // kdialog takes the starting folder or name, then one filter string.
  args.push_back(save && request.suggested_name ? *request.suggested_name : std::string("."));
  // Filters share one argument, a line each, such as "Revit (*.rvt *.RVT)".
  std::string filters;
  for (const FileFilter& f : request.filters) {
    if (!filters.empty()) filters += '\n';
    filters += f.label + " (" + globs_of(f) + ")";
  }
  if (!filters.empty()) args.push_back(filters);
  return args;
}

std::optional<std::filesystem::path> dialog_answer(std::string_view printed, int exit_status) {
  if (exit_status != 0) return std::nullopt;
  // Trailing line ends go first, or the last line would be empty. "note\n/tmp/a.rvt\n" becomes
  // "note\n/tmp/a.rvt" and then "/tmp/a.rvt".
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r'))
    printed.remove_suffix(1);
  if (const std::size_t nl = printed.rfind('\n'); nl != std::string_view::npos)
    printed.remove_prefix(nl + 1);
  if (printed.empty()) return std::nullopt;
  return std::filesystem::u8path(printed);
}

std::optional<std::filesystem::path> DesktopFileDialogs::open_file(
    const FileDialogRequest& request) {
  return run(request, false);
}

std::optional<std::filesystem::path> DesktopFileDialogs::save_file(
    const FileDialogRequest& request) {
  return run(request, true);
}

std::string DesktopFileDialogs::last_error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::optional<std::filesystem::path> DesktopFileDialogs::run(const FileDialogRequest& request,
                                                             bool save) {
  std::string error;
  std::optional<std::filesystem::path> chosen;
  // With neither program found zenity is still tried, so that the failed start supplies the error
  // text.
  if (on_path("zenity") || !on_path("kdialog")) {
    const Child child =
        run_program("zenity", dialog_arguments(DialogProgram::Zenity, request, save));
    error = child.error.empty() ? std::string() : "zenity: " + child.error;
    chosen = dialog_answer(child.printed, child.status);
  } else {
    const Child child =
        run_program("kdialog", dialog_arguments(DialogProgram::Kdialog, request, save));
    error = child.error.empty() ? std::string() : "kdialog: " + child.error;
    chosen = dialog_answer(child.printed, child.status);
  }
  // Locked only once the child has ended, so `last_error` does not wait for an open dialog. Each
  // call replaces the text, and a cancel leaves it empty, which tells it from a dialog that could
  // not start.
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
  return chosen;
}

}  // namespace dorvek
