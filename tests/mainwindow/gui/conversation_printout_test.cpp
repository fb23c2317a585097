// The conversation printout on real device contexts: pages counted from the copied lines at a set
// resolution and page size, over-long lines broken, a layout that cannot be worked out, and a whole job into a PostScript file.
#include "mainwindow/conversation_printout.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcps.h>
#include <wx/paper.h>

#include <string>
#include <vector>

#include "app/print_settings.h"
#include "tests/common/gui_test.h"
#include "tests/common/scratch_folder.h"

namespace {

class ConversationPrintoutTest : public GuiTest {
 protected:
  static std::vector<std::string> Lines(int count, const std::string& text = "a line") {
    return std::vector<std::string>(static_cast<size_t>(count), text);
  }
  // An A4 page, laid out as for printing, at 96 dpi printer and screen resolution on a memory context of the page's size.
  void Prepare(ConversationPrintout& printout) {
    bitmap_.Create(794, 1123);
    dc_.SelectObject(bitmap_);
    printout.SetPPIScreen(96, 96);
    printout.SetPPIPrinter(96, 96);
    printout.SetPageSizePixels(794, 1123);
    printout.SetPageSizeMM(210, 297);
    printout.SetDC(&dc_);
    printout.OnPreparePrinting();
  }
  PrintSettings settings_;
  wxBitmap bitmap_;
  wxMemoryDC dc_;
};

TEST_F(ConversationPrintoutTest, PagesFollowTheLinesPerPage) {
  struct Case { int lines; int pages; };
  for (const Case& c : {Case{39, 1}, Case{40, 2}, Case{0, 1}}) {
    SCOPED_TRACE(c.lines);
    settings_.linesPerPage = 39;
    ConversationPrintout printout("Quorin", Lines(c.lines), settings_, "doc");
    // Measured on the page: 39 lines of the 9-point font fit on A4 and more.
    Prepare(printout);
    ASSERT_TRUE(printout.LaidOut());
    const int perPage = settings_.linesPerPage;
    EXPECT_GE(perPage, 39);
    const int expected = c.lines == 0 ? 1 : (c.lines + perPage - 1) / perPage;
    EXPECT_EQ(printout.PageCount(), expected);
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, expected);
    EXPECT_TRUE(printout.HasPage(1));
    EXPECT_FALSE(printout.HasPage(expected + 1));
    EXPECT_TRUE(printout.OnPrintPage(1));
    dc_.SelectObject(wxNullBitmap);
  }
}

TEST_F(ConversationPrintoutTest, LongLineIsBrokenIntoPrintedLines) {
  std::string line;
  for (int i = 0; i < 250; ++i) line += "word" + std::to_string(i % 10) + " ";  // 1,500 bytes
  line += std::string(500, 'x');  // a word wider than the page; 2,000 in all
  ConversationPrintout printout("Quorin", {line}, settings_, "doc");
  Prepare(printout);
  ASSERT_TRUE(printout.LaidOut());
  const std::vector<std::string>& printed = printout.PrintedLines();
  ASSERT_GT(printed.size(), 5u);
  size_t total = 0;
  for (const std::string& piece : printed) {
    wxCoord w = 0, h = 0;
    dc_.GetTextExtent(piece, &w, &h);
    EXPECT_LE(w, (210 - 10) * 96 / 25.1) << piece;  // within (W - L) of a 96 dpi A4 page
    total += piece.size();
  }
  EXPECT_GE(total, 2000u - printed.size());
  EXPECT_GE(printout.PageCount(), 1);
  dc_.SelectObject(wxNullBitmap);
}

TEST_F(ConversationPrintoutTest, LayoutFailsWithoutAPrinterResolution) {
  ConversationPrintout printout("Quorin", Lines(3), settings_, "doc");
  bitmap_.Create(100, 100);
  dc_.SelectObject(bitmap_);
  printout.SetPPIScreen(96, 96);
  printout.SetPPIPrinter(0, 0);
  printout.SetPageSizePixels(794, 1123);
  printout.SetPageSizeMM(210, 297);
  printout.SetDC(&dc_);
  printout.OnPreparePrinting();
  EXPECT_TRUE(printout.Prepared());
  EXPECT_FALSE(printout.LaidOut());
  EXPECT_FALSE(printout.OnBeginDocument(1, 1));
  dc_.SelectObject(wxNullBitmap);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A PostScript context writing an A4 job into `path`, and a printout set up on it as the printer
// does before a job.
struct PostScriptJob {
  explicit PostScriptJob(const std::string& path) : dc(Data(path)) {}
  static wxPrintData Data(const std::string& path) {
    wxPrintData data;
    data.SetPaperId(wxPAPER_A4);
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetFilename(path);
    return data;
  }
  void Prepare(ConversationPrintout& printout) {
    int w = 0, h = 0;
    dc.GetSize(&w, &h);
    const wxSize ppi = dc.GetPPI();
    printout.SetPPIScreen(96, 96);
    printout.SetPPIPrinter(ppi.x, ppi.y);
    printout.SetPageSizePixels(w, h);
    printout.SetPageSizeMM(210, 297);
    printout.SetDC(&dc);
    printout.OnPreparePrinting();
  }
  // Every page of `printout`, as the printer asks for them.
  void PrintPages(ConversationPrintout& printout) {
    ASSERT_TRUE(printout.OnBeginDocument(1, printout.PageCount()));
    for (int page = 1; printout.HasPage(page) && page <= printout.PageCount(); ++page) {
      dc.StartPage();
      EXPECT_TRUE(printout.OnPrintPage(page));
      dc.EndPage();
    }
    printout.OnEndDocument();
  }
  wxPostScriptDC dc;
};

// A second layout on the same settings (a second preview after a Page Setup change, a print from
// an open preview) leaves the first printout's pages as they were laid out: every line is drawn
// once, in order.
TEST_F(ConversationPrintoutTest, APrintoutKeepsItsLayoutWhenAnotherIsLaidOut) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) lines.push_back("L" + std::to_string(1000 + i) + "x");
  const std::string path = Scratch().File("first.ps");
  ConversationPrintout first("Quorin", lines, settings_, "doc");
  {
    PostScriptJob job(path);
    ASSERT_TRUE(job.dc.IsOk());
    job.Prepare(first);
    ASSERT_TRUE(first.LaidOut());
    const int perPage = first.LinesPerPage();
    ASSERT_GE(first.PageCount(), 2);

    // The font size grows; another printout is laid out on the same settings.
    settings_.fontSize = 20;
    ConversationPrintout second("Quorin", lines, settings_, "doc");
    PostScriptJob other(Scratch().File("second.ps"));
    other.Prepare(second);
    ASSERT_TRUE(second.LaidOut());
    ASSERT_LT(settings_.linesPerPage, perPage);
    EXPECT_EQ(first.LinesPerPage(), perPage);

    job.PrintPages(first);
  }
  const std::string ps = ReadWhole(path);
  size_t last = 0;
  for (const std::string& line : lines) {
    const size_t at = ps.find(line);
    ASSERT_NE(at, std::string::npos) << line << " was not drawn";
    EXPECT_EQ(ps.find(line, at + 1), std::string::npos) << line << " was drawn twice";
    EXPECT_GT(at, last) << line << " out of order";
    last = at;
  }
}

// A whole job on a PostScript context writing a file: one "%%Page:" per page, the last footer and
// the document name in the output.
TEST_F(ConversationPrintoutTest, PostScriptJobHasEveryPage) {
  const std::string path = Scratch().File("printout.ps");
  wxPrintData data;
  data.SetPaperId(wxPAPER_A4);
  data.SetPrintMode(wxPRINT_MODE_FILE);
  data.SetFilename(path);
  ConversationPrintout printout("Quorin", Lines(200), settings_, "The Document");
  {
    wxPostScriptDC dc(data);
    ASSERT_TRUE(dc.IsOk());
    int w = 0, h = 0;
    dc.GetSize(&w, &h);
    const wxSize ppi = dc.GetPPI();
    printout.SetPPIScreen(96, 96);
    printout.SetPPIPrinter(ppi.x, ppi.y);
    printout.SetPageSizePixels(w, h);
    printout.SetPageSizeMM(210, 297);
    printout.SetDC(&dc);
    printout.OnPreparePrinting();
    ASSERT_TRUE(printout.LaidOut());
    ASSERT_TRUE(printout.OnBeginDocument(1, printout.PageCount()));
    for (int page = 1; printout.HasPage(page) && page <= printout.PageCount(); ++page) {
      dc.StartPage();
      EXPECT_TRUE(printout.OnPrintPage(page));
      dc.EndPage();
    }
    printout.OnEndDocument();
  }
  const std::string ps = ReadWhole(path);
  const int pages = printout.PageCount();
  EXPECT_GE(pages, 2);
  EXPECT_EQ(Count(ps, "%%Page:"), pages);
  EXPECT_NE(ps.find("The Document"), std::string::npos);
  const std::string last = "Page " + std::to_string(pages) + " of " + std::to_string(pages);
  EXPECT_NE(ps.find(last), std::string::npos) << last;
}

}  // namespace
