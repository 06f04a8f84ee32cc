// Picture files (insert picture, pictures dropped or given at start-up) turned into a document's
// picture. The kind comes from the content; only Targa, which has no signature, goes by its
// extension. Metafiles are kept as they are (a WMF without its placeable header), PNG and JPEG
// files too; every other bitmap is decoded (PCX and Targa by our decoders, the rest by the
// registered picture decoder) and stored as a PNG, transparency included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/EmbeddedData.h"

namespace qm {

enum class TPictureFileType { Unknown, Emf, Wmf, Png, Jpeg, Bmp, Gif, Icon, Cursor, AnimatedCursor, Pcx, Targa };

// Larger picture files are refused before they are read.
inline constexpr size_t kMaxPictureFileBytes = size_t{256} << 20;

// The kind of a picture file by its first bytes; Targa by the name's extension.
TPictureFileType DetectPictureFile(std::span<const uint8_t> data, std::string_view fileName);
// Whether the name has one of the picture extensions (bmp, emf, wmf, jpg, jpeg, jpe, jfif, gif,
// png, pcx, tga, ico, cur, ani; any case).
bool IsPictureFileName(std::string_view fileName);

// The picture of a file's bytes: kind, source size (pixels for bitmaps, 0.01 mm for metafiles),
// goal size in twips (pixels at the picture's own resolution when it gives one, else 96 per inch;
// at most 22 inches each way, the picture shrunk in proportion), scale 100 %. False with the
// reason (in English) for an unknown, damaged or too large picture.
bool PictureFromData(std::span<const uint8_t> data, std::string_view fileName, TEmbeddedData& out,
                     std::string& reason);
// The same for a file; false with the message to show, which names the file and says why.
bool LoadPictureFile(const std::string& path, TEmbeddedData& out, std::string& error);

}  // namespace qm
