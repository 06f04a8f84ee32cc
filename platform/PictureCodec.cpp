/*
 * Holds one process-wide pointer per service, null until its setter is called. The setters store
 * the pointer and nothing here deletes it, so a registered object must outlive its use.
 */
#include "platform/PictureCodec.h"

namespace qm {

namespace {
IPictureDecoder* gDecoder = nullptr;
IBitmapPainter* gPainter = nullptr;
IJpegEncoder* gJpegEncoder = nullptr;
}  // namespace

IPictureDecoder* PictureDecoder() { return gDecoder; }
void SetPictureDecoder(IPictureDecoder* decoder) { gDecoder = decoder; }

IBitmapPainter* BitmapPainter() { return gPainter; }
void SetBitmapPainter(IBitmapPainter* painter) { gPainter = painter; }

IJpegEncoder* JpegEncoder() { return gJpegEncoder; }
void SetJpegEncoder(IJpegEncoder* encoder) { gJpegEncoder = encoder; }

}  // namespace qm
