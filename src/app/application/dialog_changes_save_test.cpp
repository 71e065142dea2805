// One change in each project dialog whose result the window checks do not
// save (units, working levels, phases, project information, materials,
// object styles and the sheet settings row, and find and replace in the
// file's notes), made as the dialog's host makes it on a copy of a
// real project, saved by Ctrl+S into that copy and opened again: the
// dialog's data come back, and olefile (tests/record_peer/saved_streams.py)
// finds every stream byte-identical to the project as it was but the
// editor's sections the change lives in, and the partitions of the records
// it edits; python's json reads the sections with the change.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_opening_test_support.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/application/settings_dialogs_host.hpp"
#include "src/app/application/sheet_settings_host.hpp"
#include "src/json/document.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// What olefile and json make of the saved file against the one it was
// saved from; none when python3 with olefile is not there.
std::optional<json::JsonValue> peer_compare(const fs::path& before, const fs::path& after) {
  const fs::path script = test_paths::source_dir() / "tests/record_peer/saved_streams.py";
  const std::string command =
      "for p in /usr/bin/python3 python3; do if $p -c 'import olefile' "
      "2>/dev/null; then exec $p '" +
      script.string() + "' '" + before.string() + "' '" + after.string() +
      "'; fi; done 2>/dev/null";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
  }
  auto parsed = json::parse_json_text(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

const json::JsonValue* at(const json::JsonValue* value, std::initializer_list<const char*> keys) {
  for (const char* key : keys) value = value ? value->find(key) : nullptr;
  return value;
}

std::string text_at(const json::JsonValue* value, std::initializer_list<const char*> keys) {
  const json::JsonValue* found = at(value, keys);
  const std::string* text = found ? found->as_string() : nullptr;
  return text ? *text : std::string("<none>");
}

// Whether `text` is a string anywhere inside `value`.
bool holds_text(const json::JsonValue* value, std::string_view text) {
  if (!value) return false;
  if (const std::string* s = value->as_string()) return *s == text;
  if (const json::JsonArray* array = value->as_array())
    for (const json::JsonValue& item : *array)
      if (holds_text(&item, text)) return true;
  if (const json::JsonObject* object = value->as_object())
    for (const auto& [key, item] : *object)
      if (holds_text(&item, text)) return true;
  return false;
}

struct DialogChange {
  const char* dialog;
  // The change, as the dialog's host applies it.
  std::function<void(App&)> change;
  // The editor's sections that must hold it.
  std::vector<std::string> sections;
  // The change edits the document's records: their partitions and the
  // element table may change too.
  bool edits_records = false;
  // What python's json reads in the saved sections.
  std::function<void(const json::JsonValue& sections)> check_sections;
  // What the dialogs show after the saved file is opened again.
  std::function<void(App&)> check_reopened;
};

constexpr MaterialColour kColour{12, 34, 56, 128};

const DialogChange kChanges[] = {
    {"units",
     [](App& app) {
       app.model->unit = LengthUnit::M;
       app.project_dialogs.project_data.units.area_unit = "м²";
     },
     {"DORVEK.ProjectData"},
     false,
     [](const json::JsonValue& s) {
       const json::JsonValue* section = s.find("DORVEK.ProjectData");
       EXPECT_EQ(text_at(section, {"length_unit"}), "M");
       EXPECT_EQ(text_at(section, {"pro_data", "units", "area_unit"}), "м²");
     },
     [](App& app) {
       EXPECT_EQ(app.model->unit, LengthUnit::M);
       EXPECT_EQ(app.project_dialogs.project_data.units.area_unit, "м²");
     }},
    {"levels",
     [](App& app) { create_working_level(app, "Антресоль", 6600); },
     {"DORVEK.Levels"},
     false,
     [](const json::JsonValue& s) {
       EXPECT_TRUE(holds_text(s.find("DORVEK.Levels"), "Антресоль"));
     },
     [](App& app) {
       bool found = false;
       for (const LevelRow& row : level_rows(*app.model))
         found = found || row.label == "Антресоль · DOR.VEK";
       EXPECT_TRUE(found);
     }},
    {"phases",
     [](App& app) {
       add_project_phase(app, "Очередь 2");
       app.project_dialogs.project_data.phase_filter = PhaseFilter::ShowNewOnly;
     },
     {"DORVEK.ProjectData"},
     false,
     [](const json::JsonValue& s) {
       const json::JsonValue* data = at(&s, {"DORVEK.ProjectData", "pro_data"});
       EXPECT_EQ(text_at(data, {"phase_filter"}), "ShowNewOnly");
       EXPECT_TRUE(holds_text(at(data, {"custom_phases"}), "Очередь 2"));
     },
     [](App& app) {
       const std::vector<PhaseRow> rows = phase_rows(app);
       ASSERT_FALSE(rows.empty());
       EXPECT_EQ(rows.back().name, "Очередь 2");
       EXPECT_EQ(app.project_dialogs.project_data.phase_filter, PhaseFilter::ShowNewOnly);
     }},
    {"project information",
     [](App& app) {
       sync_project_information(app);
       ProProjectInfo& info = app.project_dialogs.project_data.project_info;
       info.number = "А-17";
       info.address = "Якутск";
       apply_project_information(app);
     },
     {"DORVEK.ProjectData"},
     true,
     [](const json::JsonValue& s) {
       EXPECT_EQ(text_at(&s, {"DORVEK.ProjectData", "pro_data", "project_info", "address"}),
                 "Якутск");
     },
     [](App& app) {
       EXPECT_EQ(project_identity(*app.model).number, "А-17");
       sync_project_information(app);
       EXPECT_EQ(app.project_dialogs.project_data.project_info.number, "А-17");
       EXPECT_EQ(app.project_dialogs.project_data.project_info.address, "Якутск");
     }},
    {"materials",
     [](App& app) {
       recolour_material(app, material_rows(*app.model).at(0).id, kColour);
       create_project_material(app, "Кирпич облицовочный");
     },
     {"DORVEK.ProjectData"},
     false,
     [](const json::JsonValue& s) {
       EXPECT_TRUE(holds_text(at(&s, {"DORVEK.ProjectData", "materials"}), "Кирпич облицовочный"));
     },
     [](App& app) {
       const std::vector<MaterialRow> rows = material_rows(*app.model);
       bool created = false;
       for (const MaterialRow& row : rows) created = created || row.name == "Кирпич облицовочный";
       EXPECT_TRUE(created);
       EXPECT_EQ(app.model->catalog.geometry->materials.at(rows.at(0).id), kColour);
     }},
    {"object styles",
     [](App& app) {
       app.project_dialogs.project_data.category_colors["Стены"] = {10, 20, 30};
     },
     {"DORVEK.ProjectData"},
     false,
     [](const json::JsonValue& s) {
       const json::JsonValue* colour =
           at(&s, {"DORVEK.ProjectData", "pro_data", "category_colors", "Стены"});
       const json::JsonArray* rgb = colour ? colour->as_array() : nullptr;
       ASSERT_TRUE(rgb && rgb->size() == 3) << "the walls' colour";
       double blue = 0;
       EXPECT_TRUE((*rgb)[2].to_double(blue));
       EXPECT_EQ(blue, 30.0);
     },
     [](App& app) {
       const RgbColor walls{10, 20, 30};
       EXPECT_EQ(app.project_dialogs.project_data.category_colors.at("Стены"), walls);
     }},
    {"sheet settings",
     [](App& app) {
       store_sheet_choices(app.project_dialogs.project_data, 0, SheetFormat::A3,
                           std::string("Стены"));
     },
     {"DORVEK.ProjectData"},
     false,
     [](const json::JsonValue& s) {
       const json::JsonValue* data = at(&s, {"DORVEK.ProjectData", "pro_data"});
       EXPECT_EQ(text_at(data, {"sheet_formats", "0"}), "A3");
       EXPECT_EQ(text_at(data, {"sheet_schedules", "0"}), "Стены");
     },
     [](App& app) {
       EXPECT_EQ(stored_sheet_format(app.project_dialogs.project_data, 0), SheetFormat::A3);
       EXPECT_EQ(stored_sheet_schedule(app.project_dialogs.project_data, 0), "Стены");
     }},
};

TEST(DialogChangesSave, EachComesBackAndChangesOnlyItsSectionsAndRecords) {
  const fs::path original = quelmar::corpus::corpus_file("2019_walls-tutorial.rvt");
  if (!fs::exists(original)) GTEST_SKIP() << "no corpus";
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_dialog_changes_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const DialogChange& c : kChanges) {
    SCOPED_TRACE(c.dialog);
    const fs::path copy = dir / "project.rvt";
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
    // The corpus is kept read-only; the copy is the user's own file.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    {
      App app = app_opening(copy);
      ASSERT_TRUE(app.model) << app.status;
      c.change(app);
      app.save_to_rvt(false);
      ASSERT_TRUE(app.document.window_save) << app.status;
      app.document.window_save.wait();
      app.poll_jobs();
      ASSERT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
    }
    const std::optional<json::JsonValue> peer = peer_compare(original, copy);
    if (!peer) {
      ADD_FAILURE() << "python3 with olefile did not read the files";
    } else if (peer->find("error")) {
      ADD_FAILURE() << text_at(&*peer, {"error"});
    } else {
      std::vector<std::string> changed;
      if (const json::JsonValue* list = at(&*peer, {"changed"}); list && list->as_array())
        for (const json::JsonValue& name : *list->as_array())
          if (const std::string* text = name.as_string()) changed.push_back(*text);
      for (const std::string& section : c.sections)
        EXPECT_NE(std::ranges::find(changed, section), changed.end()) << section << " not written";
      for (const std::string& stream : changed) {
        const bool own = stream.starts_with("DORVEK.");
        const bool records = stream.starts_with("Partitions/") || stream == "Global/ElemTable";
        EXPECT_TRUE(own || (c.edits_records && records)) << stream << " changed";
      }
      if (const json::JsonValue* sections = at(&*peer, {"sections"})) c.check_sections(*sections);
    }
    App again = app_opening(copy);
    ASSERT_TRUE(again.model) << again.status;
    c.check_reopened(again);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Find and replace in the file's own notes, as the dialog runs it on a
// copy of a project whose first floor plans hold notes. Where each note it
// changes is of the layout Revit writes, Ctrl+S writes the new texts into
// the notes' records (olefile finds only partitions changed, and the
// element table at most) and the reopened project reads them. Where one is
// formatted otherwise, the save is refused naming it, and the file stays
// byte for byte as it was. The replacement is one undo step; one that
// would leave a note blank changes nothing.
TEST(DialogChangesSave, FindAndReplaceInTheFilesNotesIsWrittenOrRefusedWhole) {
  const struct {
    const char* file;
    const char* find;
    const char* replace;
    std::vector<std::string> texts;  // the notes after the replacement
    const char* refusal;             // of the save; none: written
  } cases[] = {
      {"2020_revit-links_v20_host.rvt",
       "LINKED",
       "Кладовая {2} \\ A&B",
       {"Кладовая {2} \\ A&B MODEL"},
       nullptr},
      // Its second note's stream is not of that layout (it reads with a
      // line break at its end): rewritten, its formatting would be lost.
      {"2019_LittleHouse.rvt",
       "MyText",
       "Кладовая",
       {"Кладовая", "Кладовая\n"},
       "• Текстовое примечание «Кладовая\n» — unsupported native text formatting"},
  };
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_note_replace_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path original = quelmar::corpus::corpus_file(c.file);
    if (!fs::exists(original)) GTEST_SKIP() << "no corpus";
    const fs::path copy = dir / "project.rvt";
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> before;
    {
      App app = app_opening(copy);
      ASSERT_TRUE(app.model) << app.status;
      for (const TextNote& note : app.model->text_notes) before.push_back(note.text);
      // The whole of a note's text made blank is refused as a whole.
      app.dialogs.project.find_text = before.at(0);
      app.dialogs.project.replace_text = "";
      replace_in_notes(app);
      EXPECT_TRUE(app.model->note_texts_as_read.empty());
      const std::size_t steps = app.model->history->undo.size();
      app.dialogs.project.find_text = c.find;
      app.dialogs.project.replace_text = c.replace;
      replace_in_notes(app);
      EXPECT_EQ(app.model->history->undo.size(), steps + 1);
      std::vector<std::string> texts;
      for (const TextNote& note : app.model->text_notes) texts.push_back(note.text);
      EXPECT_EQ(texts, c.texts);
      app.save_to_rvt(false);
      ASSERT_TRUE(app.document.window_save) << app.status;
      app.document.window_save.wait();
      app.poll_jobs();
      if (c.refusal) {
        ASSERT_TRUE(app.dialogs.error_notice);
        EXPECT_NE(app.dialogs.error_notice->detail.find(c.refusal), std::string::npos)
            << app.dialogs.error_notice->detail;
      } else {
        ASSERT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
      }
    }
    const std::optional<json::JsonValue> peer = peer_compare(original, copy);
    ASSERT_TRUE(peer) << "python3 with olefile did not read the files";
    ASSERT_FALSE(peer->find("error")) << text_at(&*peer, {"error"});
    bool partitions = false;
    std::size_t changed = 0;
    if (const json::JsonValue* list = at(&*peer, {"changed"}); list && list->as_array())
      for (const json::JsonValue& name : *list->as_array())
        if (const std::string* stream = name.as_string()) {
          ++changed;
          partitions = partitions || stream->starts_with("Partitions/");
          EXPECT_TRUE(stream->starts_with("Partitions/") || *stream == "Global/ElemTable")
              << *stream << " changed";
        }
    if (c.refusal) {
      EXPECT_EQ(changed, 0u) << "a refused save changed the file";
      continue;
    }
    EXPECT_TRUE(partitions) << "no record was written";
    App again = app_opening(copy);
    ASSERT_TRUE(again.model) << again.status;
    std::vector<std::string> reread;
    for (const TextNote& note : again.model->text_notes) reread.push_back(note.text);
    EXPECT_EQ(reread, c.texts);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace dorvek
