// Conversions between the forms of a picture: the compact DIB of a bitmap (the fewest bits per pixel
// its colours allow), BMP files, enhanced and Windows metafiles that draw a bitmap, and metafiles
// rendered to bitmaps. Pixels with alpha below 128 count as transparent and become white.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "services/Metafile.h"

namespace qm {

// A pixel's colour value, red << 16 | green << 8 | blue; white for a transparent pixel.
uint32_t ColourValue(uint32_t pixel);

// The distinct colour values of the bitmap in the order met: rows from the bottom up, each row from
// right to left. The walk stops after the row in which the list passes 256 colours.
std::vector<uint32_t> CountColours(const TBitmap& bitmap);

// The compact form of the bitmap as a packed DIB: a 40-byte BITMAPINFOHEADER, the palette sorted by
// colour value, rows bottom-up padded to 4 bytes. 1 bit for up to 2 colours, 4 for up to 16, 8 for
// up to 256, 24 bits without palette beyond. Empty for an empty bitmap.
std::vector<uint8_t> MakeCompact(const TBitmap& bitmap);

// A BMP file of a packed DIB (file header + the DIB); empty when the DIB's header is damaged.
std::vector<uint8_t> BmpFileFromDib(std::span<const uint8_t> dib);
// The BMP file of the bitmap's compact form.
std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap);

// The bitmap with every pixel opaque: transparent ones white.
TBitmap OpaqueBitmap(const TBitmap& bitmap);

// An enhanced metafile of the bitmap's size (reference device at 96 dpi) drawing its compact DIB at
// (0, 0) with one EMR_STRETCHDIBITS. Empty for an empty bitmap.
std::vector<uint8_t> BitmapToMetafile(const TBitmap& bitmap);

// A placeable Windows metafile (96 units per inch) drawing the compact DIB with META_STRETCHDIB.
// False, with the reason, for an empty bitmap or one wider or higher than 32767 pixels.
bool BitmapToWinMetafile(const TBitmap& bitmap, std::vector<uint8_t>& out, std::string& error);

// A GIF file decoded with the registered picture decoder and made an enhanced metafile as above
// (transparent pixels white). False, with the reason, without a decoder or for a bad file.
bool GifToMetafile(std::span<const uint8_t> gif, std::vector<uint8_t>& out, std::string& error);

// A Windows metafile's records (without a placeable header, as RTF keeps them) with a placeable
// header in front: its bounds from the window the records set (else the drawing's extent), its
// units per inch such that the picture has goalWidth twips, else from the mapping mode (for the
// isotropic and anisotropic modes width is the picture's width in 0.01 mm). Data that already has
// a placeable header are taken as they are. False, with the reason, for data that are not a
// metafile or bounds that do not fit the header.
bool PlaceableWmf(std::span<const uint8_t> bits, int32_t mappingMode, int32_t width, int32_t goalWidth,
                  std::vector<uint8_t>& out, std::string& error);

// The size a metafile renders at: an EMF's frame by its reference device (frame width in 0.01 mm x
// device pixels / (device millimetres x 100), rounded, likewise the height); a WMF's placeable
// bounds by its units per inch at 96 dpi (a plain WMF taken as twips). Never below 1 x 1.
void MetafileBitmapSize(const TMetafile& metafile, int32_t& width, int32_t& height);

// The metafile played at that size on white through the registered bitmap painter; the result is
// opaque. False, with the reason, without a painter or when the bitmap would be too large.
bool MetafileToBitmap(const TMetafile& metafile, TBitmap& out, std::string& error);

// A packed DIB from the bits of a device-dependent bitmap (rows top first, each widthBytes long,
// 0: rows padded to 2 bytes): one plane of 1, 24 or 32 bits a pixel, the only forms whose colours do
// not hang on a device; empty for any other or when the bits are too few.
std::vector<uint8_t> DibFromDdb(std::span<const uint8_t> bits, int32_t width, int32_t height, int32_t bitsPixel,
                                int32_t planes, int32_t widthBytes);

}  // namespace qm
