#include "platform/PictureCodec.h"

namespace qm {

namespace {
IPictureDecoder* gDecoder = nullptr;
}

IPictureDecoder* PictureDecoder() { return gDecoder; }
void SetPictureDecoder(IPictureDecoder* decoder) { gDecoder = decoder; }

}  // namespace qm
