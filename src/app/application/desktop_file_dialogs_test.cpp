// The desktop's file dialogs and the open command built on them: the dialog
// program's command line, what its answers mean, a stand-in program on PATH
// that shows what really reaches it, and Ctrl+O's job in the application.

#include "src/app/application/desktop_file_dialogs.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Two filters, the first with two extensions, so the expected command lines show both how
// extensions share one filter and how separate filters are kept apart.
const FileDialogRequest kModels{.filters = {{"Revit", {"rvt", "rfa"}}, {"IFC", {"ifc"}}},
                                .suggested_name = std::nullopt};
// One filter and a suggested name. The name appears only in the save cases: kdialog opens with "."
// in the place where it saves with the name.
const FileDialogRequest kSaveSvg{.filters = {{"SVG", {"svg"}}}, .suggested_name = "Plan_sheet.svg"};

TEST(DesktopFileDialogsTest, CommandLinesOfTheDialogPrograms) {
  struct Case {
    const char* behaviour;
    DialogProgram program;
    const FileDialogRequest* request;
    bool save;
    std::vector<std::string> arguments;
  };
  // Built by a lambda called on the spot, so the request can be filled field by field and still be
  // const. It has no filters, and the expected folder command lines hold none.
  const FileDialogRequest kFolder = [] {
    FileDialogRequest request;
    request.folder = true;
    request.title = "Пустая папка";
    return request;
  }();
  const Case cases[] = {
      {"zenity opens with each filter, both letter cases",
       DialogProgram::Zenity,
       &kModels,
       false,
       {"--file-selection", "--file-filter=Revit | *.rvt *.RVT *.rfa *.RFA",
        "--file-filter=IFC | *.ifc *.IFC"}},
      {"zenity saves with the suggested name and asks before overwriting",
       DialogProgram::Zenity,
       &kSaveSvg,
       true,
       {"--file-selection", "--save", "--confirm-overwrite", "--filename=Plan_sheet.svg",
        "--file-filter=SVG | *.svg *.SVG"}},
      {"kdialog opens in the current folder with one filter per line",
       DialogProgram::Kdialog,
       &kModels,
       false,
       {"--getopenfilename", ".", "Revit (*.rvt *.RVT *.rfa *.RFA)\nIFC (*.ifc *.IFC)"}},
      {"kdialog saves under the suggested name",
       DialogProgram::Kdialog,
       &kSaveSvg,
       true,
       {"--getsavefilename", "Plan_sheet.svg", "SVG (*.svg *.SVG)"}},
      {"zenity picks a folder under its title",
       DialogProgram::Zenity,
       &kFolder,
       false,
       {"--file-selection", "--title=Пустая папка", "--directory"}},
      {"kdialog picks a folder under its title",
       DialogProgram::Kdialog,
       &kFolder,
       false,
       {"--title", "Пустая папка", "--getexistingdirectory", "."}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the behaviour
  // text tells which one differed.
  for (const Case& c : cases)
    EXPECT_EQ(dialog_arguments(c.program, *c.request, c.save), c.arguments) << c.behaviour;
}

TEST(DesktopFileDialogsTest, AnswersOfTheDialogPrograms) {
  struct Case {
    const char* behaviour;
    std::string printed;
    // The exit status is judged together with the text: "/tmp/x.rvt\n" with status 1 is a cancel,
    // while 0 with only a line end still gives no path. The value -1 stands for a program that
    // failed.
    int status;
    std::optional<fs::path> chosen;
  };
  const Case cases[] = {
      {"a path and its line end", "/home/a/Проект 1.rvt\n", 0, fs::u8path("/home/a/Проект 1.rvt")},
      {"a Windows-style line end", "/tmp/x.rvt\r\n", 0, fs::path("/tmp/x.rvt")},
      {"warnings before the path: its last line", "Gtk-Message: x\n/tmp/y.ifc\n", 0,
       fs::path("/tmp/y.ifc")},
      {"a cancel", "", 1, std::nullopt},
      {"a cancel that printed something", "/tmp/x.rvt\n", 1, std::nullopt},
      {"nothing printed", "\n", 0, std::nullopt},
      {"the program failed", "", -1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dialog_answer(c.printed, c.status), c.chosen) << c.behaviour;
}

// A stand-in "zenity" first on PATH for the test's lifetime.
struct FakeDialogProgram {
  // The process id keeps test processes running side by side out of each other's directory. Two of
  // these objects alive in one process would share it, so a test makes one at a time.
  fs::path dir = fs::temp_directory_path() / ("dorvek_dialog_" + std::to_string(::getpid()));
  // Read as a member initializer, before the constructor body changes PATH. The null check matters
  // because getenv returns null for an unset variable, and a std::string can't be built from that.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit FakeDialogProgram(const std::string& body) {
    fs::create_directories(dir);
    const fs::path program = dir / "zenity";
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // before it is made executable and run. The old PATH stays behind the new directory because
    // the script itself may need programs from it, such as dirname.
    std::ofstream(program) << "#!/bin/sh\n" << body;
    ::chmod(program.c_str(), 0755);
    ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
  }
  // Being a destructor, this also restores PATH when a failed ASSERT leaves the test early.
  ~FakeDialogProgram() {
    ::setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
  }
};

TEST(DesktopFileDialogsTest, TheProgramGetsEveryTextAsOneArgumentAndNeverAShell) {
  // The script appends each argument as a line to "args" beside itself, then prints a path as its
  // answer. One argument per line only works while no argument holds a line break, which is so for
  // the zenity command line expected here.
  FakeDialogProgram fake(
      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/args\"; done\n"
      "echo /tmp/chosen.rvt\n");
  // A filter label a shell would run.
  const fs::path marker = fake.dir / "ran";
  const FileDialogRequest hostile{
      .filters = {{"$(touch " + marker.string() + "); `touch " + marker.string() + "`", {"rvt"}}},
      .suggested_name = std::nullopt};
  DesktopFileDialogs dialogs;
  EXPECT_EQ(dialogs.open_file(hostile), fs::path("/tmp/chosen.rvt"));
  EXPECT_TRUE(dialogs.last_error().empty()) << dialogs.last_error();
  EXPECT_FALSE(fs::exists(marker)) << "a filter text was run as a command";
  std::ifstream in(fake.dir / "args");
  std::vector<std::string> seen;
  for (std::string line; std::getline(in, line);) seen.push_back(line);
  // The expected list comes from dialog_arguments, whose content the table above checks, so this
  // comparison is about delivery: no argument split, joined or altered on the way.
  EXPECT_EQ(seen, dialog_arguments(DialogProgram::Zenity, hostile, false));
}

TEST(DesktopFileDialogsTest, ACancelGivesNothingAndNoError) {
  // Status 1 with nothing printed is the plain cancel of the answers table. The empty last_error
  // is what sets it apart from a missing dialog program, which also gives no path.
  FakeDialogProgram fake("exit 1\n");
  DesktopFileDialogs dialogs;
  EXPECT_EQ(dialogs.open_file(kModels), std::nullopt);
  EXPECT_TRUE(dialogs.last_error().empty());
}

TEST(DesktopFileDialogsTest, NoDialogProgramIsAnErrorTheWindowCanShow) {
  // Copied into a string because the pointer from getenv may not outlive the setenv below.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  DesktopFileDialogs dialogs;
  const auto chosen = dialogs.open_file(kModels);
  // Kept in a variable so PATH can be restored before the checks.
  const std::string error = dialogs.last_error();
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(chosen, std::nullopt);
  EXPECT_NE(error.find("zenity"), std::string::npos) << error;
}

// Runs the job polling until `done` or a minute passed.
template <typename Done>
void poll_until(App& app, Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // The condition is tested before the first poll, so one already met returns at once. Running out
  // of time isn't reported here; callers check the state afterwards.
  while (!done() && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(OpenModelDialogTest, TheChosenFileLoadsACancelDoesNothing) {
  set_current_language(Language::Russian);
  const fs::path data =
      fs::temp_directory_path() / ("dorvek_dialog_app_" + std::to_string(::getpid()));
  App app = App::create({}, std::nullopt, false, data);
  // The test keeps its own shared pointer to read shown() after the application has been given the
  // dialogs.
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  dialogs->answer_next(std::nullopt);  // the first dialog is cancelled
  const fs::path project = quelmar::corpus::corpus_file("2019_walls-tutorial.rvt");
  // Queued second, so the cancel answers the first OpenModel command and this path the second.
  dialogs->answer_next(project);
  app.file_dialogs = dialogs;

  app.execute_command(Command::of(CommandId::OpenModel));
  // A cancel brings no model to wait for, so the end of the file pick is the signal.
  poll_until(app, [&] { return !app.document.model_file_pick; });
  EXPECT_FALSE(app.document.model_load.active()) << "a cancelled dialog started a load";
  EXPECT_TRUE(app.status.empty()) << app.status;

  app.execute_command(Command::of(CommandId::OpenModel));
  poll_until(app, [&] { return app.model != nullptr; });
  ASSERT_TRUE(app.model) << (app.dialogs.error_notice ? app.dialogs.error_notice->detail
                                                      : "never opened");
  EXPECT_EQ(std::string(model_name(*app.model)), "2019_walls-tutorial");
  // An ASSERT, since the next lines index the second entry.
  ASSERT_EQ(dialogs->shown().size(), 2u);
  EXPECT_FALSE(dialogs->shown()[1].save);
  EXPECT_EQ(dialogs->shown()[1].request, model_file_request());
  fs::remove_all(data);
}

}  // namespace
}  // namespace dorvek
