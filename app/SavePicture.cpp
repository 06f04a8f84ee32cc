/*
 * Turns an embedded picture into the bytes of a picture file and writes them to disk.
 * PictureFileBytes picks the route: data already in the wanted metafile or JPEG type passes
 * through, other metafiles are rendered to a bitmap, and PNG, JPEG or DIB data is decoded to one,
 * which BitmapFile then encodes. A failed step throws EQuillmar through Refuse, and SavePictureAs
 * rethrows it with the file's name. The remembered dialog state changes only once the file has
 * been replaced.
 */
#include "app/SavePicture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "app/Options.h"
#include "base/Errors.h"
#include "base/ResConst.h"
#include "base/Utils.h"
#include "engine/Document.h"
#include "engine/PictureImages.h"
#include "formats/GifWriter.h"
#include "formats/PictureConvert.h"
#include "formats/PngWriter.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/PictureCodec.h"
#include "services/Metafile.h"

namespace qm {

namespace {

// A failure of the conversion; SavePictureAs puts the file's name in front.
[[noreturn]] void Refuse(const std::string& why) { throw EQuillmar(why); }

bool IsMetafile(const TEmbeddedData& p) { return p.PictureKind == pkEmf || p.PictureKind == pkWmf; }

// The picture's metafile: an EMF as it is, a WMF with its placeable header.
std::vector<uint8_t> MetafileBytes(const TEmbeddedData& p) {
  std::vector<uint8_t> scratch;
  const std::vector<uint8_t>& bytes = PictureBytes(p, scratch);
  if (bytes.empty()) Refuse("damaged picture data");
  if (p.PictureKind == pkEmf) return bytes;
  std::vector<uint8_t> out;
  std::string error;
  // The picture's own goal width wins, and an object's width stands in when there is none: goal 0
  // and object width 300 give 300, while a plain picture with goal 0 passes 0 on.
  const int32_t goal = p.GoalWidth > 0 ? p.GoalWidth : p.IsObject ? p.ObjectWidth : 0;
  if (!PlaceableWmf(bytes, p.MappingMode, p.Width, goal, out, error)) Refuse(error);
  return out;
}

TMetafile ParsedMetafile(const std::vector<uint8_t>& bytes) {
  TMetafile mf;
  std::string error;
  if (!mf.Parse(bytes, &error)) Refuse(error);
  return mf;
}

TBitmap RenderedMetafile(const TMetafile& mf) {
  TBitmap bitmap;
  std::string error;
  if (!MetafileToBitmap(mf, bitmap, error)) Refuse(error);
  return bitmap;
}

// The whole bitmap of a PNG, JPEG or DIB picture.
TBitmap DecodedBitmap(const TEmbeddedData& p) {
  TBitmap bitmap;
  std::string error;
  // A DIB is unpacked without the platform decoder, so it can be converted even where
  // PictureDecoder() returns null.
  if (p.PictureKind == pkDib) {
    if (!DecodePackedDib(p.PictureData, bitmap, &error)) Refuse(error);
    return bitmap;
  }
  if (p.PictureKind != pkPng && p.PictureKind != pkJpeg) Refuse("unknown picture kind");
  IPictureDecoder* decoder = PictureDecoder();
  if (!decoder) Refuse("no picture decoder");
  if (!decoder->Decode(p.PictureData, 0, 0, bitmap, error)) Refuse(error);
  return bitmap;
}

// The file of a bitmap in a type other than EMF.
std::vector<uint8_t> BitmapFile(const TBitmap& bitmap, int32_t type) {
  std::vector<uint8_t> out;
  std::string error;
  switch (type) {
    case pftWmf:
      if (!BitmapToWinMetafile(bitmap, out, error)) Refuse(error);
      return out;
    case pftJpeg: {
      IJpegEncoder* encoder = JpegEncoder();
      if (!encoder) Refuse("no JPEG encoder");
      // JPEG has no alpha channel, so the bitmap is made opaque before encoding.
      if (!encoder->EncodeJpeg(OpaqueBitmap(bitmap), 90, out, error)) Refuse(error);
      return out;
    }
    case pftGif:
      if (!EncodeGif(bitmap, out, error)) Refuse(error);
      return out;
    // This encoder and the next two give no error text; an empty result is their failure sign,
    // tested after the switch.
    case pftPng: out = EncodePng(bitmap, 9); break;
    // Reached for bitmaps and for a WMF saved as EMF; an EMF saved as EMF never gets here.
    case pftEmf: out = BitmapToMetafile(bitmap); break;
    // Takes unknown type numbers as well as pftBmp, in step with the "bmp" that
    // PictureFileExtension gives them.
    default: out = EncodeBmp(bitmap); break;
  }
  if (out.empty()) Refuse("the picture is empty");
  return out;
}

// umask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
// gives 0666 & ~022 = 0644.
unsigned NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

std::string PictureFileExtension(int32_t type) {
  static const char* const kExtensions[] = {"bmp", "emf", "wmf", "jpg", "gif", "png"};
  // The array follows the order of TPictureFileType, which starts at 1: pftJpeg (4) reads
  // kExtensions[3], "jpg".
  return type >= 1 && type <= kPictureFileTypes ? kExtensions[type - 1] : kExtensions[0];
}

std::string ProposedPictureName(const std::string& lastFileName, int32_t index, int32_t type) {
  std::string folder = ExtractFilePath(lastFileName);
  if (folder.empty()) folder = CurrentFolder();
  char number[16];
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(index));
  return folder + FormatMsg(760, std::string_view(number), PictureFileExtension(type));
}

// Any index outside 1 to 998 restarts at 1, so a damaged stored value such as -5 or 4000 recovers
// here.
int32_t NextPictureIndex(int32_t index) { return index >= 999 || index < 1 ? 1 : index + 1; }

const TEmbeddedData* SelectedPicture(const TDocument& doc) {
  const TTextRange sel = doc.Selection();
  if (!doc.IsSingleObject(sel)) return nullptr;
  return doc.EmbeddedAt(doc.ObjectAt(sel.Start));
}

std::vector<uint8_t> PictureFileBytes(const TEmbeddedData& picture, int32_t type) {
  if (picture.PictureData.empty()) Refuse("the picture has no data");
  if (IsMetafile(picture)) {
    std::vector<uint8_t> bytes = MetafileBytes(picture);
    // Parsed even when the bytes are then returned unchanged, so a damaged metafile is refused
    // instead of being copied to a file.
    const TMetafile mf = ParsedMetafile(bytes);
    if ((type == pftEmf && picture.PictureKind == pkEmf) || (type == pftWmf && picture.PictureKind == pkWmf))
      return bytes;
    return BitmapFile(RenderedMetafile(mf), type);
  }
  // A JPEG keeps its original bytes and loses no quality to a second compression. A PNG saved as
  // PNG is decoded and encoded again.
  if (type == pftJpeg && picture.PictureKind == pkJpeg) return picture.PictureData;
  return BitmapFile(DecodedBitmap(picture), type);
}

void SavePictureAs(const TEmbeddedData& picture, int32_t type, const std::string& path, TInternalOptions& options) {
  const std::string failed = FormatMsg(250, ShownName(path));
  std::vector<uint8_t> bytes;
  try {
    bytes = PictureFileBytes(picture, type);
  } catch (const EQuillmar& e) {
    throw EQuillmar(FormatMsg(251, failed, std::string_view(e.what())));
  }
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The reason is read from errno, so no other call may come between the failed replacement and
  // this use.
  if (!ReplaceFileAtomically(path, data, NewFileMode())) throw EQuillmar(WithSystemReason(failed, errno));
  options.SavePictIndex = NextPictureIndex(options.SavePictIndex);
  // Keeps the stored filter within 1 to 6; type 9 was written as a BMP and is remembered as
  // pftBmp.
  options.SavePictDlgFilter = type >= 1 && type <= kPictureFileTypes ? type : pftBmp;
  LastSavedPictureName() = path;
}

std::string& LastSavedPictureName() {
  static std::string name;
  return name;
}

}  // namespace qm
