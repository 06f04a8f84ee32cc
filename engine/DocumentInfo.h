// Document information: who saved it, when it was made, and the editable properties.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

constexpr size_t MaxPropertyLength = 2048;

struct TDocumentProperties {
  std::string Title;
  std::string Subject;
  std::string Author;
  std::string Keywords;
  std::string Comments;

  bool operator==(const TDocumentProperties&) const = default;
};

struct TDocumentInfo {
  std::string Operator;  // who last saved the document
  std::string Company;
  double Created = 0;    // days since 1899-12-30, local time
  int32_t FileSize = 0;  // bytes of the file when opened or saved
  TDocumentProperties Properties;

  bool operator==(const TDocumentInfo&) const = default;
};


// The current local date and time as days since 1899-12-30.
double NowAsDateTime();

}  // namespace qm
