#include "gui/QtPictureDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace qm {

bool TQtPictureDecoder::Decode(std::span<const uint8_t> data, int32_t maxWidth, int32_t maxHeight, TBitmap& out,
                               std::string& error) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                   static_cast<qsizetype>(data.size()));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(static_cast<int>(kMaxBitmapPixels * 4 / (1024 * 1024)));
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    error = reader.errorString().toStdString();
    return false;
  }
  if (static_cast<uint64_t>(size.width()) * static_cast<uint64_t>(size.height()) > kMaxBitmapPixels) {
    error = "the picture is too large";
    return false;
  }
  if (maxWidth > 0 && maxHeight > 0 && (size.width() > maxWidth || size.height() > maxHeight))
    reader.setScaledSize(size.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image;
  if (!reader.read(&image)) {
    error = reader.errorString().toStdString();
    return false;
  }
  image = image.convertToFormat(QImage::Format_ARGB32);
  out.Width = image.width();
  out.Height = image.height();
  out.Pixels.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height));
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(out.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.Width), image.constScanLine(y),
                static_cast<size_t>(out.Width) * 4);
  return true;
}

void RegisterQtPictureDecoder() {
  static TQtPictureDecoder decoder;
  SetPictureDecoder(&decoder);
}

}  // namespace qm
