// TPage: the paragraphs and lines that pagination put on one page.
#pragma once

#include <cstdint>
#include <vector>

namespace qm {

class TDocument;
class TParagraph;
class TParLine;

struct TParOnPageInfo {
  TParagraph* Paragraph = nullptr;
  int32_t FirstLine = 0;
  int32_t LastLine = 0;
  int32_t TotalHeight = 0;  // layout pixels
};

struct TPageRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TPage {
public:
  TPage(TDocument* document, int32_t index) : Document(document), Index(index) {}
  // Lines still on the page lose their page.
  ~TPage();
  TPage(const TPage&) = delete;
  TPage& operator=(const TPage&) = delete;

  int32_t ParInfoCount() const { return static_cast<int32_t>(ParInfos.size()); }
  const TParOnPageInfo& GetPParagraphInfos(int32_t i) const;
  int32_t LineCount() const { return static_cast<int32_t>(Lines.size()); }
  TParLine& GetPageLines(int32_t i) const;
  void SetPageLines(int32_t i, TParLine* line);

  // Index of the entry of the paragraph with that index (binary search), -1 when absent.
  int32_t FindParInfo(int32_t paragraphIndex) const;
  // Appends an entry for lines first..last and puts them on the page.
  void AddParagraphLines(TParagraph& paragraph, int32_t first, int32_t last);
  // Takes entry i off the page with its lines.
  void RemoveParInfo(int32_t i);
  // Takes every entry from i on off the page.
  void RemoveParInfosFrom(int32_t i);
  // Position of the line in Lines (binary search in document order); raises when absent.
  int32_t IndexOfLine(const TParLine& line) const;

  std::vector<TParOnPageInfo> ParInfos;
  std::vector<TParLine*> Lines;  // not owned
  TDocument* Document;
  int32_t Index;
  TPageRect Rect;          // in the view, view pixels (set by the view's page grid)
  int32_t UsedHeight = 0;  // layout pixels from the top of the text area
  bool Full = false;       // closed by a forced page break
};

}  // namespace qm
