// The sheet export's checks of its call: the PDF test of an output path.

#include "src/mcp/model_tools/sheet_pdf_export.hpp"

#include <gtest/gtest.h>

namespace dorvek::mcp {
namespace {

TEST(SheetPdfExport, PdfExtensionInAnyCaseAndNoLonger) {
  struct Case {
    const char* path;
    bool pdf;
  };
  const Case cases[] = {{"/out/sheets.pdf", true}, {"/out/sheets.PDF", true},
                        {"/out/sheets.PdF", true}, {"sheets.pdfx", false},
                        {"sheets.pd", false},      {"/out/pdf", false},
                        {"sheets.pdf.svg", false}, {"sheets.", false}};
  for (const Case& c : cases) EXPECT_EQ(extension_is_pdf(c.path), c.pdf) << c.path;
}

}  // namespace
}  // namespace dorvek::mcp
