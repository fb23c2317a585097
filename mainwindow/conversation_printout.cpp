/*
 * Prints a list of text lines as pages, each with a header holding the document name and the
 * current time and a footer holding the page number. The constructor chooses the fonts and makes a
 * provisional page count from the unbroken lines. OnPreparePrinting then finds how many lines fit
 * a page and wraps the text to the printable width, which settles the count that HasPage,
 * GetPageInfo and the footer use. DrawPage runs ScaleDC again for its page, since scale and layout
 * depend on the device context in use.
 */
#include "mainwindow/conversation_printout.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <utility>

#include "app/print_settings.h"
#include "mainwindow/print_choices.h"
#include "support/files/time_stamp.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr int kItemBarPoints = 15;

}  // namespace

ConversationPrintout::ConversationPrintout(const wxString& title, std::vector<std::string> lines,
                                           PrintSettings& settings, std::string documentName)
    : wxPrintout(title),
      source_(std::move(lines)),
      settings_(settings),
      documentName_(std::move(documentName)) {
  SetPrinterFont(wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
  SetPageNumberFont(wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD);
  SetItemBarFont(kItemBarPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
  // One entry per source line until BreakLines can measure widths; source_ stays whole so that
  // wrapping can start from it.
  for (const std::string& line : source_) printed_.push_back(PrintableLine(line));
  linesPerPage_ = settings_.linesPerPage;
  pageCount_ = PrintPageCount(static_cast<int>(printed_.size()), linesPerPage_);
}

// The toolkit's font list owns the font and may hand the same one to other callers, so it must not
// be deleted here.
void ConversationPrintout::SetPrinterFont(wxFontStyle style, wxFontWeight weight) {
  printerFont_ = wxTheFontList->FindOrCreateFont(settings_.fontSize,
                                                 PrintFontFamily(settings_.fontIndex), style,
                                                 weight);
}

void ConversationPrintout::SetPageNumberFont(wxFontStyle style, wxFontWeight weight) {
  pageNumberFont_ = wxTheFontList->FindOrCreateFont(settings_.fontSize,
                                                    PrintFontFamily(settings_.fontIndex), style,
                                                    weight);
}

void ConversationPrintout::SetItemBarFont(int points, wxFontFamily family, wxFontStyle style,
                                          wxFontWeight weight) {
  itemBarFont_ = wxTheFontList->FindOrCreateFont(points, family, style, weight);
}

// Sets the scale of `dc` and refreshes scale_ and layout_, which measuring and drawing read
// afterwards. The dc's width counts beside the page's because a preview draws on a bitmap that
// need not have the page's size.
bool ConversationPrintout::ScaleDC(wxDC& dc) {
  int ppiPrinterX = 0, ppiPrinterY = 0, ppiScreenX = 0, ppiScreenY = 0;
  int pageWidth = 0, pageHeight = 0, dcWidth = 0, dcHeight = 0;
  GetPPIPrinter(&ppiPrinterX, &ppiPrinterY);
  GetPPIScreen(&ppiScreenX, &ppiScreenY);
  GetPageSizePixels(&pageWidth, &pageHeight);
  dc.GetSize(&dcWidth, &dcHeight);
  int widthMM = 0, heightMM = 0;
  GetPageSizeMM(&widthMM, &heightMM);
  // Leaves before scale_, layout_ or the dc changes, so a zero resolution or size never reaches
  // the computations below.
  if (ppiPrinterX <= 0 || ppiScreenX <= 0 || pageWidth <= 0 || dcWidth <= 0 || widthMM <= 0 ||
      heightMM <= 0)
    return false;
  scale_ = ComputePrintScale(ppiPrinterX, ppiScreenX, dcWidth, pageWidth);
  layout_ = ComputePageLayout(scale_.unitsPerMM, widthMM, heightMM, settings_.leftMargin,
                              settings_.topMargin);
  dc.SetUserScale(scale_.overallScale, scale_.overallScale);
  return true;
}

// Takes the line count from real text heights. ScaleDC comes first because the extents are read in
// its scaled units. Returns 1 on success, or 0 with linesPerPage_ unchanged when the device
// context cannot be used.
int ConversationPrintout::MeasureLinesPerPage() {
  wxDC* dc = GetDC();
  if (dc == nullptr || !dc->IsOk() || !ScaleDC(*dc)) return 0;
  int widthMM = 0, heightMM = 0;
  GetPageSizeMM(&widthMM, &heightMM);
  wxCoord w = 0, headerHeight = 0, footerHeight = 0, lineHeight = 0;
  dc->SetFont(*pageNumberFont_);
  dc->GetTextExtent("Item Bar Font", &w, &headerHeight);
  dc->SetFont(*itemBarFont_);
  dc->GetTextExtent("Page Number Font", &w, &footerHeight);
  dc->SetFont(*printerFont_);
  dc->GetTextExtent("Printer Font", &w, &lineHeight);
  // The leading :: calls the free function; without it the name would find this member.
  linesPerPage_ = ::MeasureLinesPerPage(scale_.unitsPerMM, heightMM, settings_.topMargin,
                                        headerHeight, footerHeight, lineHeight);
  settings_.linesPerPage = linesPerPage_;
  return 1;
}

// Works from the font size instead of measured text, with the same return values as
// MeasureLinesPerPage.
int ConversationPrintout::EstimateLinesPerPage() {
  wxDC* dc = GetDC();
  if (dc == nullptr || !dc->IsOk() || !ScaleDC(*dc)) return 0;
  int widthMM = 0, heightMM = 0;
  GetPageSizeMM(&widthMM, &heightMM);
  linesPerPage_ = ::EstimateLinesPerPage(scale_.unitsPerMM, heightMM, settings_.topMargin,
                                         settings_.fontSize);
  settings_.linesPerPage = linesPerPage_;
  return 1;
}

void ConversationPrintout::OnPreparePrinting() {
  prepared_ = true;
  // A result of 0 leaves laidOut_ false: the lines stay unwrapped and OnBeginDocument refuses the
  // job.
  laidOut_ = (IsPreview() ? EstimateLinesPerPage() : MeasureLinesPerPage()) == 1;
  if (laidOut_) BreakLines();
}

// Relies on the scale and printableWidth that a successful ScaleDC has just set, and on
// linesPerPage_ being final.
void ConversationPrintout::BreakLines() {
  wxDC* dc = GetDC();
  dc->SetFont(*printerFont_);
  printed_.clear();
  // Measures the text in the form DrawPage draws it, so a piece that fits here has the same width
  // there.
  const auto measure = [dc](const std::string& text) {
    wxCoord width = 0, height = 0;
    dc->GetTextExtent(ToolkitText(text.c_str()), &width, &height);
    return static_cast<double>(width);
  };
  for (const std::string& line : source_) {
    for (std::string& piece : BreakPrintLine(PrintableLine(line), layout_.printableWidth, measure))
      printed_.push_back(PrintableLine(piece));
  }
  // Wrapping can add lines, so the constructor's count no longer holds.
  pageCount_ = PrintPageCount(static_cast<int>(printed_.size()), linesPerPage_);
}

// Returning false makes the toolkit cancel the job.
bool ConversationPrintout::OnBeginDocument(int startPage, int endPage) {
  if (!laidOut_) return false;
  return wxPrintout::OnBeginDocument(startPage, endPage);
}

// Page 1 exists whatever the count, so an empty conversation still has a page to show.
bool ConversationPrintout::HasPage(int page) { return page == 1 || page <= pageCount_; }

bool ConversationPrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (dc == nullptr) return false;
  DrawPage(*dc, page);
  return true;
}

void ConversationPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
  *minPage = *pageFrom = 1;
  *maxPage = *pageTo = pageCount_;
}

void ConversationPrintout::DrawPage(wxDC& dc, int page) {
  dc.SetFont(*printerFont_);
  if (!ScaleDC(dc)) return;
  // Its own layout: another printout's layout rewrites the shared settings meanwhile.
  const int perPage = std::max(linesPerPage_, 1);
  // With 50 lines a page, page 2 covers indexes 50 to 99; if only 70 lines exist, the loop ends
  // after index 69.
  const int last = page * perPage;
  const int count = static_cast<int>(printed_.size());
  const float x = layout_.leftMarginUnits;
  float y = layout_.topMarginUnits;
  for (int i = last - perPage; i < last && i < count; ++i) {
    const wxString text = ToolkitText(printed_[static_cast<size_t>(i)].c_str());
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(text, &w, &h);
    DrawTextIfAny(dc, text, x, y);
    y += static_cast<float>(h);
    if (y > layout_.bottomLimit) y -= static_cast<float>(h);
  }
  vqTimeStamp stamp;
  DrawHeader(dc, ToolkitText(documentName_.c_str()), ToolkitText(stamp.FormatLong(false)));
  DrawFooter(dc, page);
}

void ConversationPrintout::DrawHeader(wxDC& dc, const wxString& left, const wxString& right) {
  dc.SetFont(*itemBarFont_);
  DrawTextIfAny(dc, left, layout_.leftMarginUnits, layout_.headerY);
  wxCoord w = 0, h = 0;
  dc.GetTextExtent(right, &w, &h);
  // Subtracting the measured width makes the text end at the right edge.
  DrawTextIfAny(dc, right, layout_.headerRightEdge - static_cast<float>(w), layout_.headerY);
}

void ConversationPrintout::DrawFooter(wxDC& dc, int page) {
  dc.SetFont(*itemBarFont_);
  const wxString text = wxString::Format("Page %d of %d", page, pageCount_);
  wxCoord w = 0, h = 0;
  dc.GetTextExtent(text, &w, &h);
  int widthMM = 0, heightMM = 0;
  GetPageSizeMM(&widthMM, &heightMM);
  DrawTextIfAny(dc, text, FooterX(scale_.unitsPerMM, widthMM, settings_.leftMargin,
                                  static_cast<float>(w)),
                layout_.footerY);
}

// Coordinates lose their fraction here, at the last step, so positions add up in full precision
// before.
void ConversationPrintout::DrawTextIfAny(wxDC& dc, const wxString& text, float x, float y) {
  if (text.empty()) return;
  dc.DrawText(text, static_cast<wxCoord>(x), static_cast<wxCoord>(y));
}
