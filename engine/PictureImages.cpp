/*
 * Turns a picture's stored bytes into something that can be drawn and keeps the result on the
 * embedded object for the next draw. DrawPicture makes the bitmap or metafile when it is needed,
 * enters it in one program-wide list, draws it, and then has Evict free other forms until the
 * budget holds. The list has only weak pointers, so the embedded object stays the owner and a
 * closed document's pictures simply drop out. Packing, inflating and checking stored bytes work
 * apart from that list.
 */
#include "engine/PictureImages.h"

#include <algorithm>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/PictureCodec.h"
#include "services/MetafilePlayer.h"

namespace qm {

namespace {

// Each pixel is charged at 4 bytes, so 10,000 pixels weigh 40,000. A metafile is charged at its
// uncompressed data size, not at the size of its parsed records.
uint64_t BytesOf(const TLoadedPicture& p) { return p.Bitmap.Pixels.size() * 4 + (p.Metafile ? p.MetafileBytes : 0); }

// Every picture that holds a drawable form, for the budget; entries whose owner is gone drop out.
struct TLoadedList {
  std::vector<std::weak_ptr<TLoadedPicture>> Items;
  int32_t Count = 0;
  uint64_t Bytes = 0;

  // The totals are rebuilt from nothing because an owner can go away without telling the list. The
  // second loop uses each locked pointer untested, which holds because the erase has just removed
  // the expired ones.
  void Recount() {
    Count = 0;
    Bytes = 0;
    std::erase_if(Items, [](const std::weak_ptr<TLoadedPicture>& w) {
      const auto p = w.lock();
      return !p || (p->Bitmap.Empty() && !p->Metafile);
    });
    for (const auto& w : Items) {
      const auto p = w.lock();
      ++Count;
      Bytes += BytesOf(*p);
    }
  }
};

TLoadedList& Loaded() {
  static TLoadedList list;
  return list;
}


// Lets the least drawn pictures other than keep go until the budget holds.
void Evict(const TLoadedPicture* keep) {
  TLoadedList& list = Loaded();
  list.Recount();
  const TPictureBudget& budget = PictureBudget();
  // Either limit is enough to start evicting: with the defaults, a 49th picture or one byte beyond
  // 8 MiB.
  while (list.Count > budget.MaxImages || list.Bytes > budget.MaxBytes) {
    std::shared_ptr<TLoadedPicture> victim;
    for (const auto& w : list.Items) {
      const auto p = w.lock();
      // Pictures emptied earlier in this loop stay in Items until the next Recount, so they must
      // be passed over here or the same victim could be picked again.
      if (!p || p.get() == keep || (p->Bitmap.Empty() && !p->Metafile)) continue;
      // On equal use counts the picture that stands earlier in the list goes.
      if (!victim || p->UseCount < victim->UseCount) victim = p;
    }
    // Only keep is left. It may exceed the budget on its own and is still held.
    if (!victim) break;
    --list.Count;
    // The size must be taken off before the forms are cleared, since BytesOf reads them.
    list.Bytes -= BytesOf(*victim);
    victim->Bitmap = TBitmap();
    victim->Metafile.reset();
  }
}

}  // namespace

TPictureBudget& PictureBudget() {
  static TPictureBudget budget;
  return budget;
}

int32_t LoadedPictureCount() {
  Loaded().Recount();
  return Loaded().Count;
}

uint64_t LoadedPictureBytes() {
  Loaded().Recount();
  return Loaded().Bytes;
}

const std::vector<uint8_t>& PictureBytes(const TEmbeddedData& obj, std::vector<uint8_t>& scratch) {
  // The result refers either to obj or to scratch, so it is valid only while both exist and are
  // unchanged.
  if (!obj.Compressed) return obj.PictureData;
  scratch.clear();
  if (obj.RawSize == 0 || obj.RawSize > kMaxPictureDataBytes) return scratch;
  scratch.resize(static_cast<size_t>(obj.RawSize));
  // uncompress takes the buffer size in size and returns the length written there. A stream that
  // ends short of RawSize is therefore refused like a damaged one.
  uLongf size = static_cast<uLongf>(obj.RawSize);
  if (uncompress(scratch.data(), &size, obj.PictureData.data(), static_cast<uLong>(obj.PictureData.size())) != Z_OK ||
      size != obj.RawSize)
    scratch.clear();
  return scratch;
}

void CompressLargeMetafiles(std::vector<TEmbeddedData>& objects) {
  uint64_t plain = 0;
  for (TEmbeddedData& e : objects) {
    if (e.Compressed || (e.PictureKind != pkEmf && e.PictureKind != pkWmf) || e.PictureData.empty()) continue;
    // plain sums the bytes left uncompressed. Metafiles of 3, 2 and 1 MiB: the first stays, the
    // second would make 5 and is packed, the third makes exactly 4 and stays.
    if (plain + e.PictureData.size() <= kUncompressedMetafileBytes) {
      plain += e.PictureData.size();
      continue;
    }
    // compressBound gives the worst-case size, so the output always has room. Level 1 favours
    // speed over size.
    uLongf size = compressBound(static_cast<uLong>(e.PictureData.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, e.PictureData.data(), static_cast<uLong>(e.PictureData.size()), 1) != Z_OK ||
        size >= e.PictureData.size()) {
      plain += e.PictureData.size();
      continue;
    }
    packed.resize(size);
    packed.shrink_to_fit();
    // RawSize has to be taken before the move replaces PictureData, because inflating relies on
    // the exact original length.
    e.RawSize = e.PictureData.size();
    e.PictureData = std::move(packed);
    e.Compressed = true;
  }
}

bool PictureDataSound(const TEmbeddedData& obj) {
  std::vector<uint8_t> scratch;
  const std::vector<uint8_t>& d = PictureBytes(obj, scratch);
  switch (obj.PictureKind) {
    case pkEmf:
    case pkWmf: return TMetafile().Parse(d);
    case pkPng: {
      // The 8 signature bytes are followed by the length (13) and type of the IHDR chunk. The
      // minimum of 33 is the signature plus that whole chunk: 4 + 4 + 13 + 4 bytes.
      static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
      return d.size() >= 33 && std::equal(std::begin(kSignature), std::end(kSignature), d.begin());
    }
    case pkJpeg: return d.size() >= 4 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
    case pkDib: return DibInfoSize(d) > 0;
    default: return false;
  }
}

bool PictureIsLoaded(const TEmbeddedData& obj) {
  return obj.Loaded && (obj.Loaded->Failed || obj.Loaded->Metafile || !obj.Loaded->Bitmap.Empty());
}

bool DrawPicture(ICanvas& canvas, const TEmbeddedData& obj, const TRect& r, bool wholePicture, const TRect* clip) {
  if (r.Empty()) return true;
  if (obj.PictureData.empty()) return false;
  if (obj.PictureKind == pkWmf || obj.PictureKind == pkEmf) {
    if (!obj.Loaded) obj.Loaded = std::make_shared<TLoadedPicture>();
    TLoadedPicture& pic = *obj.Loaded;
    if (pic.Failed) return false;
    if (!pic.Metafile) {
      auto metafile = std::make_unique<TMetafile>();
      std::vector<uint8_t> scratch;
      if (!metafile->Parse(PictureBytes(obj, scratch))) {
        // The failure is remembered, so damaged data is not parsed again at each repaint.
        pic.Failed = true;
        return false;
      }
      const bool listed = !pic.Bitmap.Empty();
      pic.Metafile = std::move(metafile);
      pic.MetafileBytes = obj.Compressed ? obj.RawSize : obj.PictureData.size();
      if (!listed) Loaded().Items.push_back(obj.Loaded);
    }
    ++pic.UseCount;
    TMetafilePlayOptions options;
    options.Clip = clip;
    PlayMetafile(*pic.Metafile, canvas, r, options);
    Evict(&pic);
    return true;
  }
  if (obj.PictureKind != pkPng && obj.PictureKind != pkJpeg && obj.PictureKind != pkDib) return false;
  IPictureDecoder* decoder = PictureDecoder();
  const bool dib = obj.PictureKind == pkDib;
  // This leaves before Failed is set, so the picture can still be drawn once a decoder is there.
  if (!dib && !decoder) return false;
  // A DIB is always decoded whole (it is small beside the files that need scaling on the way).
  const auto decode = [&](int32_t maxWidth, int32_t maxHeight, TBitmap& out, std::string& error) {
    return dib ? DecodePackedDib(obj.PictureData, out, &error)
               : decoder->Decode(obj.PictureData, maxWidth, maxHeight, out, error);
  };
  if (!obj.Loaded) obj.Loaded = std::make_shared<TLoadedPicture>();
  TLoadedPicture& pic = *obj.Loaded;
  if (pic.Failed) return false;
  std::string error;
  // A DIB takes the kept path below even here, since its decoding is whole in either case.
  if (wholePicture && !dib) {
    // Printing and PDF: the whole picture, not kept.
    TBitmap whole;
    if (!decode(0, 0, whole, error)) {
      pic.Failed = true;
      return false;
    }
    canvas.DrawBitmap(whole, r);
    return true;
  }
  // Made again when the picture is drawn larger than the bitmap kept.
  if (pic.Bitmap.Empty() || (!pic.Whole && pic.Bitmap.Width < r.Width() && pic.Bitmap.Height < r.Height())) {
    // Both sides must fall short before decoding again: a kept 200 by 150 bitmap still serves 300
    // by 150, but not 400 by 300.
    TBitmap fresh;
    if (!decode(r.Width(), r.Height(), fresh, error)) {
      pic.Failed = true;
      pic.Bitmap = TBitmap();
      return false;
    }
    const bool listed = !pic.Bitmap.Empty() || pic.Metafile;
    // A result smaller than the target on both sides means the decoder had no more pixels to give,
    // as with a 100 by 80 picture drawn at 400 by 300. Whole then prevents useless decoding at
    // larger sizes.
    pic.Whole = dib || (fresh.Width < r.Width() && fresh.Height < r.Height());
    pic.Bitmap = std::move(fresh);
    if (!listed) Loaded().Items.push_back(obj.Loaded);
  }
  ++pic.UseCount;
  canvas.DrawBitmap(pic.Bitmap, r);
  // Runs after drawing and spares this picture, so the bitmap in use is never the one freed.
  Evict(&pic);
  return true;
}

}  // namespace qm
