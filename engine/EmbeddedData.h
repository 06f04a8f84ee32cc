// Pictures and OLE objects of a document, kept as the bytes they came in. The fcPicture and
// fcObject codes of the text hold an index + 1 into the document's list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm {

struct TLoadedPicture;  // engine/PictureImages.h

// pkDib: a packed device-independent bitmap (header, colour table, rows).
enum TPictureKind : int32_t { pkNone = 0, pkEmf = 1, pkWmf = 2, pkJpeg = 3, pkPng = 4, pkDib = 5 };

// A picture, or an OLE object with the picture that shows it.
struct TEmbeddedData {
  bool IsObject = false;
  int32_t PictureKind = pkNone;
  int32_t MappingMode = 0;                // WMF
  int32_t Width = 0, Height = 0;          // source size
  int32_t GoalWidth = 0, GoalHeight = 0;  // twips
  int32_t ScaleX = 100, ScaleY = 100;     // percent
  std::vector<uint8_t> PictureData;
  // PictureData holds a zlib stream of the RawSize bytes of the picture (large metafiles are kept
  // so; PictureBytes gives them back).
  bool Compressed = false;
  uint64_t RawSize = 0;
  int32_t ObjectKind = 0;  // 1 embedded, 2 link, ... 8 OCX
  int32_t ObjectWidth = 0, ObjectHeight = 0;
  std::string ObjectClass, ObjectName;
  std::vector<uint8_t> ObjectData;
  // The drawable form of the picture, made when it is first drawn (shared by copies).
  mutable std::shared_ptr<TLoadedPicture> Loaded;
};

}  // namespace qm
