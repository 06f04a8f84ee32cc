/*
 * Turns a bitmap of 32-bit pixels into the bytes of a single-image GIF held in a vector. The
 * distinct opaque colours are counted first; when they fit they become the palette unchanged,
 * otherwise giflib quantizes the picture. Either way each pixel ends up as a palette index, and
 * the see-through pixels are set last, to one extra entry. The library then writes the palette,
 * the extension, the image header and the rows in that fixed order, and out is left empty after a
 * failure.
 */
#include "formats/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <unordered_map>

namespace qm {

namespace {

// The library's output callback: UserData is the vector given to EGifOpen, and returning the full
// length tells giflib that nothing was lost.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

bool Transparent(uint32_t pixel) { return (pixel >> 24) < 128; }

GifColorType GifColour(uint32_t rgb) {
  return {static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8), static_cast<GifByteType>(rgb)};
}

// Closes the file on every path.
struct TGifCloser {
  GifFileType* Gif = nullptr;
  ~TGifCloser() {
    if (Gif) EGifCloseFile(Gif, nullptr);
  }
};

}  // namespace

bool EncodeGif(const TBitmap& bitmap, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (bitmap.Empty()) {
    error = "the picture is empty";
    return false;
  }
  if (bitmap.Width > 65535 || bitmap.Height > 65535) {
    error = "the picture is too large for a GIF file";
    return false;
  }
  const size_t count = bitmap.Pixels.size();
  const bool transparent = std::any_of(bitmap.Pixels.begin(), bitmap.Pixels.end(), Transparent);
  // One of the 256 indexes is kept back when a transparent entry has to be added behind the
  // colours.
  const size_t room = transparent ? 255 : 256;

  // The opaque colours, when they fit the palette.
  std::unordered_map<uint32_t, uint8_t> index;
  bool exact = true;
  for (const uint32_t p : bitmap.Pixels) {
    if (Transparent(p) || index.count(p & 0xFFFFFF)) continue;
    // Reached only by a colour not yet in the map, so exactly room colours still count as exact.
    if (index.size() == room) {
      exact = false;
      break;
    }
    index.emplace(p & 0xFFFFFF, 0);
  }

  std::vector<GifByteType> pixels(count);
  std::vector<GifColorType> colours;
  if (exact) {
    std::vector<uint32_t> sorted;
    for (const auto& [rgb, i] : index) sorted.push_back(rgb);
    // Sorted, so that the palette does not depend on the iteration order of the hash map.
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
      index[sorted[i]] = static_cast<uint8_t>(i);
      colours.push_back(GifColour(sorted[i]));
    }
    for (size_t i = 0; i < count; ++i)
      if (!Transparent(bitmap.Pixels[i])) pixels[i] = index[bitmap.Pixels[i] & 0xFFFFFF];
  } else {
    std::vector<GifByteType> red(count), green(count), blue(count);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t p = Transparent(bitmap.Pixels[i]) ? 0xFFFFFF : bitmap.Pixels[i];
      red[i] = static_cast<GifByteType>(p >> 16);
      green[i] = static_cast<GifByteType>(p >> 8);
      blue[i] = static_cast<GifByteType>(p);
    }
    // In and out: the number of colours allowed going in, the number used coming back.
    int size = static_cast<int>(room);
    colours.resize(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(bitmap.Width), static_cast<unsigned>(bitmap.Height), &size, red.data(),
                          green.data(), blue.data(), pixels.data(), colours.data()) != GIF_OK) {
      error = "the picture's colours could not be reduced";
      return false;
    }
    colours.resize(static_cast<size_t>(std::clamp(size, 1, static_cast<int>(room))));
  }
  int transparentIndex = NO_TRANSPARENT_COLOR;
  if (transparent) {
    transparentIndex = static_cast<int>(colours.size());
    colours.push_back(GifColour(0xFFFFFF));
    for (size_t i = 0; i < count; ++i)
      if (Transparent(bitmap.Pixels[i])) pixels[i] = static_cast<GifByteType>(transparentIndex);
  }
  // The palette of a GIF holds a power of two entries, at least two.
  const int bits = std::max(1, GifBitSize(static_cast<int>(colours.size())));
  // Padded with black: 5 colours and the transparent one make 6 entries, which need 3 bits, so the
  // palette grows to 8.
  colours.resize(size_t{1} << bits, GifColour(0));

  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  if (!map) {
    error = "out of memory";
    return false;
  }
  int code = 0;
  TGifCloser file{EGifOpen(&out, WriteToVector, &code)};
  bool ok = file.Gif != nullptr;
  if (ok) {
    EGifSetGifVersion(file.Gif, transparent);
    ok = EGifPutScreenDesc(file.Gif, bitmap.Width, bitmap.Height, 8, 0, map) == GIF_OK;
  }
  // A Graphics Control Extension applies to the image that follows it, so it goes before the image
  // descriptor.
  if (ok && transparent) {
    const GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    ok = EGifPutExtension(file.Gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
  }
  if (ok) ok = EGifPutImageDesc(file.Gif, 0, 0, bitmap.Width, bitmap.Height, false, nullptr) == GIF_OK;
  for (int32_t y = 0; ok && y < bitmap.Height; ++y)
    ok = EGifPutLine(file.Gif, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.Width),
                     bitmap.Width) == GIF_OK;
  if (file.Gif && !ok) code = file.Gif->Error;
  GifFreeMapObject(map);
  if (ok) {
    ok = EGifCloseFile(file.Gif, &code) == GIF_OK;
    // EGifCloseFile has freed the structure even if it failed; the closer must not close it again.
    file.Gif = nullptr;
  }
  if (!ok) {
    const char* why = GifErrorString(code);
    error = why ? why : "the GIF file could not be written";
    out.clear();
  }
  return ok;
}

}  // namespace qm
