#pragma once

// Running an installed plug-in command: a separate process started in its
// package folder, told the window's loopback MCP endpoint through its
// environment, and held to fixed limits (output size and running time).
// Its exit becomes one text: the output on success, the reason on failure.
// Called on a worker thread; a run blocks it for at most the time limit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvek {

// Standard output and standard error together may hold at most this much.
inline constexpr std::size_t kPluginOutputLimit = 131072;
inline constexpr std::chrono::seconds kPluginTimeLimit{120};

// What one run starts.
struct PluginProcess {
  std::filesystem::path program;  // absolute
  std::vector<std::string> args;  // each reaches the program as one argument
  std::filesystem::path folder;   // the current folder of the process
  // Added to (or replacing in) the editor's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  std::chrono::milliseconds time_limit = kPluginTimeLimit;
};

// Whether the window's endpoint and instance are ones a plug-in may be sent
// to: exactly "http://127.0.0.1:<port>/mcp" (port 1-65535, digits, an
// optional "+"), and an instance that is not blank and has no control
// characters. The editor's own server is the only one a plug-in may reach.
bool is_local_plugin_endpoint(std::string_view url, std::string_view instance);

// "exit code: 3"; a process ended by a signal reads "signal: 9".
std::string plugin_exit_status_text(int wait_status);

// How a program run with its output captured ended.
struct CapturedProcess {
  enum class Ended : std::uint8_t { Exited, OutputLimit, TimeLimit };
  Ended ended = Ended::Exited;
  int wait_status = 0;  // as waitpid gives it, when it exited
  std::string out;      // standard output, decoded as UTF-8 (U+FFFD for bad bytes)
  std::string err;      // standard error, the same
};

// Starts the program with the null device as standard input and two
// anonymous temporary files as standard output and error (a pipe would fill
// up and stop it), in `process.folder` (the editor's own when empty), and
// polls it every 25 ms. It is stopped, with everything it started, once its
// two outputs together pass `output_limit` bytes or it runs past its time
// limit; what it wrote until then is kept. The error is a failure to start
// it, in the system's words.
std::expected<CapturedProcess, std::string> run_captured_process(const PluginProcess& process,
                                                                 std::size_t output_limit);

// Starts the process with the null device as standard input and two
// anonymous temporary files as standard output and error, looks at it at
// least every 25 ms (at once when it ends), and stops it once its output
// passes kPluginOutputLimit or it runs
// past its time limit. On exit 0: standard output, decoded as UTF-8 (a
// malformed sequence becomes U+FFFD) and trimmed. Otherwise the error
// "<exit status>: <standard error, else standard output>".
std::expected<std::string, std::string> run_plugin_process(const PluginProcess& process);

// Checks the endpoint, reads the installed package anew (every run, so an
// update takes effect at the next one), finds the command and its
// executable inside the package, and runs it with DORVEK_MCP_URL,
// DORVEK_MCP_INSTANCE and DORVEK_COMMAND_ID set. A failure of the process
// reads "<package>/<command>: <reason>".
std::expected<std::string, std::string> run_plugin_command(
    const std::filesystem::path& plugins_dir, std::string_view package_id,
    std::string_view command_id, std::string_view url, std::string_view instance,
    std::chrono::milliseconds time_limit = kPluginTimeLimit);

}  // namespace dorvek
