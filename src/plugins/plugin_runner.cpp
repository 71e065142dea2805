#include "src/plugins/plugin_runner.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/i18n/unicode_text.hpp"
#include "src/plugins/plugin_commands.hpp"
#include "src/plugins/plugin_paths.hpp"
#include "src/plugins/plugin_registry.hpp"

extern char** environ;

namespace dorvek {

namespace fs = std::filesystem;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(25);

// The wait between two looks at a running process: it ends early when the
// process does, so a command that takes 13 ms is not reported at 25. The
// sizes of the outputs are looked at after every wait either way. Without
// process descriptors (a kernel before 5.3) the wait is the whole interval.
class ProcessExitWait {
 public:
  explicit ProcessExitWait(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ProcessExitWait(const ProcessExitWait&) = delete;
  ProcessExitWait& operator=(const ProcessExitWait&) = delete;
  ~ProcessExitWait() {
    if (fd_ >= 0) ::close(fd_);
  }
  void wait(std::chrono::milliseconds interval) const {
    if (fd_ >= 0) {
      pollfd exit{fd_, POLLIN, 0};
      if (::poll(&exit, 1, static_cast<int>(interval.count())) >= 0) return;
    }
    std::this_thread::sleep_for(interval);
  }

 private:
  int fd_;
};

std::string system_error_text(int code) { return std::generic_category().message(code); }

// An owned descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// An unnamed file in the temporary folder: nothing is left on disk whatever
// happens to the editor, and the process may write any amount into it
// without blocking (a pipe would fill up and stop it).
std::expected<Fd, std::string> anonymous_temp_file() {
  std::error_code error;
  fs::path folder = fs::temp_directory_path(error);
  if (error) folder = "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, removed at once.
    std::string name = (folder / "dorvek-plugin-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    ::unlink(name.c_str());
  }
  return Fd(fd);
}

std::expected<std::uint64_t, std::string> file_size(const Fd& file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(system_error_text(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

// At most `limit` bytes of what the process wrote, decoded as UTF-8 (a
// malformed sequence becomes U+FFFD).
std::expected<std::string, std::string> read_process_output(const Fd& file, std::size_t limit) {
  if (::lseek(file.get(), 0, SEEK_SET) < 0) return std::unexpected(system_error_text(errno));
  // As much room as the process wrote, not the limit: a host may print
  // 16 MiB, but a zeroed buffer of that size on every run costs more than
  // most runs take.
  const auto written = file_size(file);
  if (!written) return std::unexpected(written.error());
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(*written, limit)), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_error_text(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return to_valid_utf8_lossy(bytes);
}

// The editor's environment with `extra` set, each name once.
std::vector<std::string> process_environment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : extra) replaced = replaced || key == name;
    if (!replaced) out.emplace_back(text);
  }
  for (const auto& [key, value] : extra) out.push_back(key + "=" + value);
  return out;
}

// Ends the process and everything it started (it leads its own group), and
// reaps it, so that no run leaves a process behind.
void stop_process(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

}  // namespace

bool is_local_plugin_endpoint(std::string_view url, std::string_view instance) {
  constexpr std::string_view kPrefix = "http://127.0.0.1:";
  constexpr std::string_view kSuffix = "/mcp";
  bool endpoint_ok = false;
  if (url.starts_with(kPrefix) && url.ends_with(kSuffix) &&
      url.size() > kPrefix.size() + kSuffix.size()) {
    std::string_view port =
        url.substr(kPrefix.size(), url.size() - kPrefix.size() - kSuffix.size());
    if (port.starts_with('+')) port.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Digits only: from_chars would take a leading "-" too.
    endpoint_ok = !port.empty() && port.front() != '-' && error == std::errc() &&
                  end == port.data() + port.size() && value >= 1 && value <= 65535;
  }
  const std::string_view trimmed = trim_unicode_whitespace(instance);
  bool instance_ok = !trimmed.empty();
  std::size_t pos = 0;
  while (instance_ok && pos < instance.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = decode_utf8(instance, pos);
    if (!c) {
      pos = start + 1;
      continue;
    }
    if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) instance_ok = false;
  }
  return endpoint_ok && instance_ok;
}

std::string plugin_exit_status_text(int wait_status) {
  if (WIFSIGNALED(wait_status)) return "signal: " + std::to_string(WTERMSIG(wait_status));
  return "exit code: " + std::to_string(WEXITSTATUS(wait_status));
}

std::expected<CapturedProcess, std::string> run_captured_process(const PluginProcess& process,
                                                                 std::size_t output_limit) {
  auto out = anonymous_temp_file();
  if (!out) return std::unexpected(out.error());
  auto err = anonymous_temp_file();
  if (!err) return std::unexpected(err.error());

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out->get(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), err->get(), 2);
  // Nothing else the editor holds open (its listening socket, model files)
  // reaches the program.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (!process.folder.empty())
    posix_spawn_file_actions_addchdir_np(actions.get(), process.folder.c_str());
  SpawnAttributes attributes;
  posix_spawnattr_setpgroup(attributes.get(), 0);
  // The editor's own signal handling is not the program's.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

  const std::string program = process.program.string();
  std::vector<std::string> args{program};
  args.insert(args.end(), process.args.begin(), process.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = process_environment(process.environment);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  if (const int failed = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(),
                                     argv.data(), envp.data());
      failed != 0)
    return std::unexpected(system_error_text(failed));

  CapturedProcess captured;
  const auto read_both = [&]() -> std::expected<CapturedProcess, std::string> {
    auto out_text = read_process_output(*out, output_limit);
    if (!out_text) return std::unexpected(out_text.error());
    auto err_text = read_process_output(*err, output_limit);
    if (!err_text) return std::unexpected(err_text.error());
    captured.out = std::move(*out_text);
    captured.err = std::move(*err_text);
    return std::move(captured);
  };
  const auto started = std::chrono::steady_clock::now();
  const ProcessExitWait exit_wait(pid);
  while (true) {
    const auto out_size = file_size(*out);
    const auto err_size = out_size ? file_size(*err) : out_size;
    if (!out_size || !err_size) {
      stop_process(pid);
      return std::unexpected(!out_size ? out_size.error() : err_size.error());
    }
    // The size comes before the exit: a process that wrote too much and
    // ended at once is still refused for its output.
    if (*out_size > output_limit || *err_size > output_limit - *out_size) {
      stop_process(pid);
      captured.ended = CapturedProcess::Ended::OutputLimit;
      return read_both();
    }
    // Seen ended but left unreaped: until it is reaped its number, and so
    // its group's, cannot pass to another process that the group's signal
    // would then end.
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) < 0 &&
        errno != EINTR) {
      const int code = errno;
      stop_process(pid);
      return std::unexpected(system_error_text(code));
    }
    if (ended.si_pid == pid) {
      // Whatever the program left running in its group goes with it.
      ::kill(-pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      captured.wait_status = status;
      return read_both();
    }
    if (std::chrono::steady_clock::now() - started >= process.time_limit) {
      stop_process(pid);
      captured.ended = CapturedProcess::Ended::TimeLimit;
      return read_both();
    }
    exit_wait.wait(kPollInterval);
  }
}

std::expected<std::string, std::string> run_plugin_process(const PluginProcess& process) {
  auto run = run_captured_process(process, kPluginOutputLimit);
  if (!run) return std::unexpected(run.error());
  switch (run->ended) {
    case CapturedProcess::Ended::OutputLimit:
      return std::unexpected("Вывод команды превышает 128 КиБ.");
    case CapturedProcess::Ended::TimeLimit: {
      // "120 секунд" at the editor's own limit.
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(process.time_limit).count();
      return std::unexpected("Команда превысила " + std::to_string(seconds) + " секунд.");
    }
    case CapturedProcess::Ended::Exited: break;
  }
  const int status = run->wait_status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return std::string(trim_unicode_whitespace(run->out));
  std::string_view text = trim_unicode_whitespace(run->err);
  if (text.empty()) text = trim_unicode_whitespace(run->out);
  return std::unexpected(plugin_exit_status_text(status) + ": " + std::string(text));
}

std::expected<std::string, std::string> run_plugin_command(
    const fs::path& plugins_dir, std::string_view package_id, std::string_view command_id,
    std::string_view url, std::string_view instance, std::chrono::milliseconds time_limit) {
  if (!is_local_plugin_endpoint(url, instance))
    return std::unexpected("Команде требуется локальный MCP-сеанс открытого редактора.");
  if (auto folder = inspect_path_no_follow(plugins_dir); !folder)
    return std::unexpected(folder.error());
  auto manifest = read_installed_plugin(plugins_dir, package_id);
  if (!manifest) return std::unexpected(manifest.error());
  const PluginCommand* command = find_plugin_command(manifest->commands, command_id);
  if (!command) {
    return std::unexpected("В плагине " + std::string(package_id) + " нет команды " +
                           std::string(command_id) + ".");
  }
  const fs::path package_folder = plugins_dir / fs::path(std::string(package_id));
  auto executable = resolve_command_executable(package_folder, command->executable);
  if (!executable) return std::unexpected(executable.error());
  std::error_code error;
  const fs::path program = fs::canonical(*executable, error);
  if (error) return std::unexpected(error.message());

  PluginProcess process;
  process.program = program;
  process.args = command->args;
  process.folder = package_folder;
  process.environment = {{"DORVEK_MCP_URL", std::string(url)},
                         {"DORVEK_MCP_INSTANCE", std::string(instance)},
                         {"DORVEK_COMMAND_ID", std::string(command_id)}};
  process.time_limit = time_limit;
  auto result = run_plugin_process(process);
  if (!result) {
    return std::unexpected(std::string(package_id) + "/" + std::string(command_id) + ": " +
                           result.error());
  }
  return result;
}

}  // namespace dorvek
