// "Save Picture As": the file types of the save dialog, the proposed name of the next picture file,
// and the file of each type made from each kind of picture (metafiles and bitmaps), written by
// replace-by-rename.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EmbeddedData.h"

namespace qm {

class TDocument;
struct TInternalOptions;

// The filters of the save dialog, numbered from 1.
enum TPictureFileType : int32_t { pftBmp = 1, pftEmf = 2, pftWmf = 3, pftJpeg = 4, pftGif = 5, pftPng = 6 };
inline constexpr int32_t kPictureFileTypes = 6;

// "bmp", "emf", "wmf", "jpg", "gif", "png"; "bmp" for any other number.
std::string PictureFileExtension(int32_t type);

// The folder of lastFileName (the current folder when it has none) followed by message 760 with
// index as three digits and the type's extension: ".../Picture001.bmp".
std::string ProposedPictureName(const std::string& lastFileName, int32_t index, int32_t type);
// The number after index: 1 after 999.
int32_t NextPictureIndex(int32_t index);

// The picture or object that is the document's whole selection; null for any other selection.
const TEmbeddedData* SelectedPicture(const TDocument& doc);

// The bytes of the picture as a file of the type. Throws EQuillmar with the reason (a damaged
// picture, a missing decoder, painter or encoder, a picture too large for the type).
std::vector<uint8_t> PictureFileBytes(const TEmbeddedData& picture, int32_t type);

// Writes the picture as a file of the type to path (the old file is left whole on failure). On
// success options.SavePictIndex advances, options.SavePictDlgFilter becomes type and the dialog's
// last file name becomes path. Throws EQuillmar with message 250 and the reason; nothing changes
// then.
void SavePictureAs(const TEmbeddedData& picture, int32_t type, const std::string& path, TInternalOptions& options);

// The save dialog's last file name in this session ("" before the first save).
std::string& LastSavedPictureName();

}  // namespace qm
