// TOperationResult: what a change did to the document - where layout must be redone, and where
// the selection and the caret go afterwards.
#pragma once

#include <cstdint>

#include "services/Attrs.h"

namespace qm {

struct TOperationResult {
  bool WholeDocument = false;
  int32_t FirstParagraph = NONE;  // first paragraph whose layout changed
  int32_t FirstPage = NONE;       // page of that paragraph's first line
  int32_t SelStartParagraph = NONE, SelStartOffset = NONE;  // NONE: the selection stays
  int32_t SelEndParagraph = 0, SelEndOffset = 0;
  int32_t CaretParagraph = 0, CaretOffset = 0, CaretLine = 0;

  // The earliest change wins (with its page); selection and caret come from the later report.
  void Merge(const TOperationResult& b) {
    WholeDocument = WholeDocument || b.WholeDocument;
    if (WholeDocument) {
      FirstParagraph = NONE;
    } else if (b.FirstParagraph != NONE && (FirstParagraph == NONE || FirstParagraph > b.FirstParagraph)) {
      FirstParagraph = b.FirstParagraph;
      FirstPage = b.FirstPage;
    }
    SelStartParagraph = b.SelStartParagraph;
    SelStartOffset = b.SelStartOffset;
    SelEndParagraph = b.SelEndParagraph;
    SelEndOffset = b.SelEndOffset;
    CaretParagraph = b.CaretParagraph;
    CaretOffset = b.CaretOffset;
    CaretLine = b.CaretLine;
  }
  // Only the layout part of b (the selection and caret stay).
  void MergeLayout(const TOperationResult& b) {
    const TOperationResult keep = *this;
    Merge(b);
    SelStartParagraph = keep.SelStartParagraph;
    SelStartOffset = keep.SelStartOffset;
    SelEndParagraph = keep.SelEndParagraph;
    SelEndOffset = keep.SelEndOffset;
    CaretParagraph = keep.CaretParagraph;
    CaretOffset = keep.CaretOffset;
    CaretLine = keep.CaretLine;
  }
  void SetSelection(int32_t sp, int32_t so, int32_t ep, int32_t eo) {
    SelStartParagraph = sp;
    SelStartOffset = so;
    SelEndParagraph = ep;
    SelEndOffset = eo;
  }
  void SetCaret(int32_t p, int32_t o, int32_t line = NONE) {
    CaretParagraph = p;
    CaretOffset = o;
    CaretLine = line;
  }
};

}  // namespace qm
