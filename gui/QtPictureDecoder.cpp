/*
 * Converts between encoded pictures, QImage and TBitmap, whose pixels are 32-bit values in rows
 * without padding. Decoding and painting go through a temporary QImage and copy its rows out; JPEG
 * encoding wraps the bitmap's own pixels. Failures return false with a text in the error argument.
 * The codecs are registered as function-local statics, so the pointers handed over outlive the
 * call.
 */
#include "gui/QtPictureDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cstring>

#include "gui/QtCanvas.h"
#include "gui/QtText.h"

namespace qm {

bool TQtPictureDecoder::Decode(std::span<const uint8_t> data, int32_t maxWidth, int32_t maxHeight, TBitmap& out,
                               std::string& error) {
  // No copy is made: the array only points at the caller's data, which must stay alive while the
  // reader uses it. All reading ends within this call.
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                   static_cast<qsizetype>(data.size()));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The limit is in megabytes at 4 bytes a pixel. The division rounds down, so the pixel bound
  // must stay at 262144 or more: below that the result is 0, which Qt takes as no limit.
  reader.setAllocationLimit(static_cast<int>(kMaxBitmapPixels * 4 / (1024 * 1024)));
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    error = reader.errorString().toStdString();
    return false;
  }
  // Multiplied in 64 bits, as the product of two large int sides could overflow.
  if (static_cast<uint64_t>(size.width()) * static_cast<uint64_t>(size.height()) > kMaxBitmapPixels) {
    error = "the picture is too large";
    return false;
  }
  // Only shrinks, and only when both limits are positive: 4000 x 3000 within 800 x 800 becomes 800
  // x 600. The lower bound of 1 matters for thin pictures, as 5000 x 1 within 100 x 100 would
  // scale to a height of 0.
  if (maxWidth > 0 && maxHeight > 0 && (size.width() > maxWidth || size.height() > maxHeight))
    reader.setScaledSize(size.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image;
  if (!reader.read(&image)) {
    error = reader.errorString().toStdString();
    return false;
  }
  image = image.convertToFormat(QImage::Format_ARGB32);
  // Taken from the decoded image, since scaling and the stored orientation can both change the
  // size read earlier.
  out.Width = image.width();
  out.Height = image.height();
  out.Pixels.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height));
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(out.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.Width), image.constScanLine(y),
                static_cast<size_t>(out.Width) * 4);
  return true;
}

bool TQtBitmapPainter::Paint(int32_t width, int32_t height, TColorRef background,
                             const std::function<void(ICanvas&)>& draw, TBitmap& out, std::string& error) {
  // Cleared first, so a failure leaves an empty bitmap and not the previous picture.
  out = TBitmap();
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxBitmapPixels) {
    error = "the picture is too large";
    return false;
  }
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) {
    error = "out of memory";
    return false;
  }
  // A new QImage has undefined pixels, so whatever the callback leaves untouched needs this fill.
  image.fill(ToQColor(background));
  {
    // The inner block ends the canvas first, then the painter it refers to, before the pixels are
    // read below.
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    draw(canvas);
  }
  out.Width = width;
  out.Height = height;
  out.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(out.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width), image.constScanLine(y),
                static_cast<size_t>(width) * 4);
  return true;
}

bool TQtJpegEncoder::EncodeJpeg(const TBitmap& bitmap, int quality, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (bitmap.Empty()) {
    error = "the picture is empty";
    return false;
  }
  // The pixels are read in place; the fourth byte is ignored.
  const QImage image(reinterpret_cast<const uchar*>(bitmap.Pixels.data()), bitmap.Width, bitmap.Height,
                     static_cast<qsizetype>(bitmap.Width) * 4, QImage::Format_RGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(image)) {
    error = ToAnsi(writer.errorString());
    return false;
  }
  out.assign(reinterpret_cast<const uint8_t*>(bytes.constData()),
             reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size());
  return true;
}

void RegisterQtPictureDecoder() {
  static TQtPictureDecoder decoder;
  SetPictureDecoder(&decoder);
}

void RegisterQtPicturePainter() {
  static TQtBitmapPainter painter;
  static TQtJpegEncoder encoder;
  SetBitmapPainter(&painter);
  SetJpegEncoder(&encoder);
}

}  // namespace qm
