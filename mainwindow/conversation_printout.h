// ConversationPrintout: the conversation as printed pages, each with a header (the document name
// at the left, the date and time the page was drawn at the right), the body lines in the page
// setup's font and a centred footer "Page N of M".
//
// The titled printout copies the conversation's lines when it is made, so lines arriving later
// or a pane cleared during a preview change nothing already counted. It works out its layout when
// the printer or the preview prepares it, on its own device context: printing measures the
// fonts, the preview estimates from the font size. Lines wider than the printable width are
// broken at their last blank that fits, else between characters, and counted as the lines they
// become. When the layout cannot be worked out (no device context, a printer resolution of 0),
// OnBeginDocument returns false. The printout keeps the lines per page of its own layout: another
// printout's layout (a second preview, a print from an open preview) changes the shared settings
// but not the pages of this one.
//
// Thread safety: GUI thread only.
#pragma once

#include <wx/print.h>

#include <string>
#include <vector>

#include "mainwindow/print_page_math.h"

class wxDC;
class wxFont;
class PrintSettings;

class ConversationPrintout : public wxPrintout {
 public:
  // Lines are the conversation's, one per entry (line ends may remain; they are dropped).
  // `settings` must outlive the printout; its linesPerPage is updated by each layout (and read
  // once here, for the pages counted before any layout).
  ConversationPrintout(const wxString& title, std::vector<std::string> lines,
                       PrintSettings& settings, std::string documentName);

  bool OnBeginDocument(int startPage, int endPage) override;
  bool HasPage(int page) override;
  bool OnPrintPage(int page) override;
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
  void OnPreparePrinting() override;

  // Sets the lines per page by measuring the fonts on the device context, or by the estimate
  // from the font size; 1 on success, 0 when there is no device context or resolution.
  int MeasureLinesPerPage();
  int EstimateLinesPerPage();

  int PageCount() const { return pageCount_; }
  int LinesPerPage() const { return linesPerPage_; }
  // Whether the printer or preview prepared it, and whether its layout was worked out then.
  bool Prepared() const { return prepared_; }
  bool LaidOut() const { return laidOut_; }
  // The body lines as printed, after breaking.
  const std::vector<std::string>& PrintedLines() const { return printed_; }

 private:
  void SetPrinterFont(wxFontStyle style, wxFontWeight weight);
  void SetPageNumberFont(wxFontStyle style, wxFontWeight weight);
  void SetItemBarFont(int points, wxFontFamily family, wxFontStyle style, wxFontWeight weight);
  // Sets the scales from the resolutions and the context's size; false when they are unusable.
  bool ScaleDC(wxDC& dc);
  void DrawPage(wxDC& dc, int page);
  void DrawHeader(wxDC& dc, const wxString& left, const wxString& right);
  void DrawFooter(wxDC& dc, int page);
  static void DrawTextIfAny(wxDC& dc, const wxString& text, float x, float y);
  // Breaks the copied lines to the printable width and counts the pages.
  void BreakLines();

  std::vector<std::string> source_;
  std::vector<std::string> printed_;
  PrintSettings& settings_;
  std::string documentName_;
  wxFont* printerFont_ = nullptr;  // fonts belong to the toolkit's font list
  wxFont* pageNumberFont_ = nullptr;
  wxFont* itemBarFont_ = nullptr;
  int linesPerPage_ = 1;  // of this printout's layout
  int pageCount_ = 1;
  bool prepared_ = false;
  bool laidOut_ = false;
  PrintScale scale_;
  PageLayout layout_;
};
