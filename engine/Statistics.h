// Document statistics: pages, words, sentences, characters, paragraphs, lines and pictures of the
// whole document or of the selection (TDocument::CountStatistics).
#pragma once

#include <cstdint>

namespace qm {

struct TDocStatistics {
  int32_t Pages = 0;
  int32_t Words = 0;
  int32_t Sentences = 0;
  int32_t CharsNoSpaces = 0;
  int32_t CharsWithSpaces = 0;
  int32_t Paragraphs = 0;
  int32_t Lines = 0;
  int32_t Pictures = 0;
  int32_t FileSize = 0;
  int32_t Format = 0;
  uint8_t WordVersion = 0;  // MS Word documents: 0 "6.0/95", 1 "97/2000"

  bool operator==(const TDocStatistics&) const = default;
};

}  // namespace qm
