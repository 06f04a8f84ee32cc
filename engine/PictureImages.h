// The drawable forms of pictures (PNG and JPEG bitmaps, parsed WMF and EMF metafiles), made from a
// picture's stored bytes when it is drawn and kept under one budget shared by every open document:
// at most 48 pictures or 8 MiB are held; past that the least drawn are let go and made again when
// needed. A bitmap is kept at the size it was last drawn at (the decoder scales large pictures
// down), so a photo drawn small holds little; printing and PDF get the whole picture, and
// metafiles are played as drawings at any size.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/EmbeddedData.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "services/Metafile.h"

namespace qm {

// The drawable form of one picture, held by its TEmbeddedData.
struct TLoadedPicture {
  TBitmap Bitmap;          // empty while unloaded
  std::unique_ptr<TMetafile> Metafile;  // null while unloaded
  uint64_t MetafileBytes = 0;
  bool Whole = false;      // the bitmap is the picture at its own size (not scaled down)
  bool Failed = false;     // the data could not be decoded: drawn as a placeholder
  uint64_t UseCount = 0;
};

struct TPictureBudget {
  int32_t MaxImages = 48;
  uint64_t MaxBytes = 8u << 20;
};
// The budget in force, and the images and bytes loaded now (over all documents).
TPictureBudget& PictureBudget();
int32_t LoadedPictureCount();
uint64_t LoadedPictureBytes();

// Stored picture data larger than this is not inflated.
inline constexpr uint64_t kMaxPictureDataBytes = uint64_t{256} << 20;

// The picture's bytes as they came: PictureData itself, or, when it is compressed, its bytes
// inflated into scratch (empty when they cannot be had).
const std::vector<uint8_t>& PictureBytes(const TEmbeddedData& obj, std::vector<uint8_t>& scratch);

// Metafile data of a document beyond 4 MiB is kept compressed: the metafiles that are not yet,
// in document order, once the ones before them hold more than that.
inline constexpr uint64_t kUncompressedMetafileBytes = uint64_t{4} << 20;
void CompressLargeMetafiles(std::vector<TEmbeddedData>& objects);

// The picture's data is of its kind as far as a quick look tells (a metafile's records are all
// checked); false for data that will only ever show as a frame.
bool PictureDataSound(const TEmbeddedData& obj);

// The picture has its drawable form (or is known to be damaged): drawing it is quick.
bool PictureIsLoaded(const TEmbeddedData& obj);

// Draws the picture of obj stretched over r; clip is the canvas's clip, set again after a metafile
// (null: none). False when it cannot be drawn (no decoder, an unknown kind, damaged data): the
// caller draws the placeholder.
bool DrawPicture(ICanvas& canvas, const TEmbeddedData& obj, const TRect& r, bool wholePicture,
                 const TRect* clip = nullptr);

}  // namespace qm
