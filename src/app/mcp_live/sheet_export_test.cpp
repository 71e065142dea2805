// An agent publishing native sheets from the window: the call is checked,
// destination included, before a page is drawn; the pages are drawn on a
// worker from a copy of the model and the file replaced in one rename, so a
// refusal or a cancel leaves what was at the destination as it was.

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/mcp_live/live_bridge_test_support.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "tests/support/command_output.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using test::parse;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SheetExportBridge : public test::LiveBridge {
 protected:
  std::string head() {
    ReviewStore* store = review_store_mut(app).value();
    return R"({"model_id":")" + store->model_id() + R"(","document_token":")" +
           store->document_token + R"(","expected_model_revision":)" +
           std::to_string(app.model->revision) + ",";
  }
  // One call through the drain, as the server hands it over, then frames
  // until the job has answered.
  mcp::ToolReply call_through_frames(const std::string& arguments,
                                     std::chrono::steady_clock::duration waited = {}) {
    auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
    std::vector<mcp::EditorRequest> requests;
    requests.push_back(mcp::CallToolRequest{"dorvek_export_sheets_pdf", parse(arguments),
                                            std::chrono::steady_clock::now() - waited,
                                            std::move(sender), json::JsonValue()});
    answer_editor_requests(app, std::move(requests));
    for (int i = 0; i < 5000 && live_state(app).sheet_export; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      app.poll_jobs();
    }
    bool closed = false;
    std::optional<mcp::ToolReply> reply = receiver.try_receive(closed);
    if (!reply) return std::unexpected(std::string("no answer"));
    return std::move(*reply);
  }
  std::string error_through_frames(const std::string& arguments) {
    mcp::ToolReply reply = call_through_frames(arguments);
    return reply ? "ok: " + mcp::compact_json(*reply) : reply.error();
  }
};

TEST_F(SheetExportBridge, RefusesBeforeDrawingAndKeepsWhatWasAtTheDestination) {
  open_model();
  NativeSheet sheet;
  sheet.id = 12;
  sheet.number = "A1";
  sheet.name = "План";
  app.model->native_sheets[12] = sheet;
  const fs::path kept = dir / "kept.pdf";
  std::ofstream(kept) << "old";
  fs::create_directories(dir / "folder.pdf");
  fs::create_symlink(kept, dir / "link.pdf");
  const std::string not_a_file =
      "Choose another destination. The path names a symbolic link or something that is not a "
      "regular file.";
  const struct {
    std::string ids;
    fs::path destination;
    std::string error;
  } cases[] = {
      {"[12]", dir / "folder.pdf", not_a_file},
      {"[12]", dir / "link.pdf", not_a_file},
      {"[12]", dir / "plan.rvt", "Choose a PDF destination with the .pdf extension."},
      {"[]", kept, "Выберите листы для публикации."},
      {"[12,7,12]", kept, "Лист 7 отсутствует в открытой модели."},
      {"[12,12]", kept, "Лист 12 указан дважды."},
      // A hand-made sheet has no file to read its title block from.
      {"[12]", kept, "Не удалось прочитать графику листов."},
  };
  for (const auto& c : cases) {
    const std::string arguments = head() + R"("sheet_ids":)" + c.ids + R"(,"output_path":")" +
                                  c.destination.native() + R"(","allow_partial":true})";
    EXPECT_EQ(error_through_frames(arguments), c.error) << arguments;
    EXPECT_EQ(file_text(kept), "old") << arguments;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.pdf"));
  EXPECT_FALSE(fs::exists(dir / "plan.rvt"));
}

struct CorpusSheet {
  const char* file;
  bool paper;  // the sheet carries a title block
};

constexpr CorpusSheet kSheets[] = {
    {"2020_DocumentPurgeUnusedTest.rvt", true}, {"2021_Opening.rvt", true},
    {"2023_02-03_OfficeLayout.rvt", true},      {"2024_02-03_OfficeLayout.rvt", true},
    {"2025_02-03_OfficeLayout.rvt", true},      {"2026_02-03_OfficeLayout.rvt", true},
    {"2025_Actions_Sample.rvt", false},
};

class SheetExportCorpus : public SheetExportBridge,
                          public ::testing::WithParamInterface<CorpusSheet> {};

TEST_P(SheetExportCorpus, WritesAOnePagePdfOrNothing) {
  const fs::path path = quelmar::corpus::corpus_file(GetParam().file);
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, GetParam().file);
  ASSERT_TRUE(loaded) << loaded.error();
  loaded->model.path = path;
  app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(*loaded)}));
  ASSERT_EQ(app.model->native_sheets.size(), 1u);
  const NativeSheet& sheet = app.model->native_sheets.begin()->second;
  const std::string ids = "[" + std::to_string(sheet.id) + "]";
  const fs::path pdf = dir / "set.pdf";
  const std::string ask =
      head() + R"("sheet_ids":)" + ids + R"(,"output_path":")" + pdf.native() + R"(")";

  // All or nothing: the parts not drawn yet refuse the page, and no file.
  const mcp::ToolReply strict = call_through_frames(ask + "}");
  ASSERT_FALSE(strict);
  EXPECT_FALSE(fs::exists(pdf));
  if (!GetParam().paper) {
    EXPECT_EQ(strict.error(),
              "Лист " + sheet.number + ": не удалось прочитать рамку и размер бумаги.");
    return;
  }
  EXPECT_TRUE(strict.error().starts_with("Неполная графика листа: A100 — ")) << strict.error();

  const mcp::ToolReply reply = call_through_frames(ask + R"(,"allow_partial":true})");
  ASSERT_TRUE(reply) << reply.error();
  const std::string answer = mcp::compact_json(*reply);
  EXPECT_NE(answer.find(R"("pages":1,"sheet_ids":)" + ids + R"(,"warnings":["A100 — )"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"("bytes":)" + std::to_string(fs::file_size(pdf)) + ","),
            std::string::npos)
      << answer;
  const std::string check = testing::command_output("qpdf --check '" + pdf.native() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  const std::string info = testing::command_output("pdfinfo '" + pdf.native() + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  const std::string before = file_text(pdf);
  // A request that waited 119 s is still taken up, but the agent has all
  // but given up on it: no page is drawn and the file stays as it was.
  const mcp::ToolReply late =
      call_through_frames(ask + R"(,"allow_partial":true})", std::chrono::seconds(119));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "Экспорт отменён.");
  EXPECT_EQ(file_text(pdf), before);
  // An unknown sheet keeps the file just written.
  const mcp::ToolReply unknown =
      call_through_frames(head() + R"("sheet_ids":[4242],"output_path":")" + pdf.native() +
                          R"(","allow_partial":true})");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Лист 4242 отсутствует в открытой модели.");
  EXPECT_EQ(file_text(pdf), before);
}

INSTANTIATE_TEST_SUITE_P(Files, SheetExportCorpus, ::testing::ValuesIn(kSheets),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::erase_if(name, [](char c) {
                             return !std::isalnum(static_cast<unsigned char>(c));
                           });
                           return name;
                         });

}  // namespace
}  // namespace dorvek
