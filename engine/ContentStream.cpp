/*
 * Reads, edits and condenses byte streams that mix runs of text with fixed-size format codes.
 * TContentWalker splits a stream into runs and codes. The functions that count, convert, locate or
 * collect attributes walk from the start, because an attribute holds until a later code replaces
 * it and a position is found by counting. A zero byte opens a code, so text itself cannot contain
 * one. Normalizing works in place and can shorten the stream, which makes byte offsets taken
 * earlier stale.
 */
#include "engine/ContentStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {

void AppendCode(TFlexibleString& stream, uint8_t code, int32_t value) { stream.AppendItem(code, value); }

void InsertCode(TFlexibleString& stream, size_t byteOffset, uint8_t code, int32_t value) {
  stream.InsertItem(byteOffset, code, value);
}

bool ReadCode(const uint8_t* data, size_t length, size_t offset, TFormatCode& out) {
  // The offset is compared with the length first, so the unsigned subtraction cannot wrap; on
  // false, `out` is left as it was.
  if (offset >= length || length - offset < CodeSize || data[offset] != 0) return false;
  out.Code = data[offset + 1];
  out.Aux = data[offset + 2];
  out.Value = ReadInt32(data + offset + 3);
  return true;
}

void WriteCodeValue(TFlexibleString& stream, size_t offset, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  // Splitting by shifts gives little-endian bytes on whatever host, matching ReadInt32: 0x01020304
  // is stored as 04 03 02 01.
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
  // Too little room for a whole code leaves the stream unchanged, and the caller is not told.
  if (offset > stream.Length() || stream.Length() - offset < CodeSize) return;
  std::memcpy(stream.Data() + offset + 3, b, 4);
}

void WriteCodeAux(TFlexibleString& stream, size_t offset, uint8_t aux) {
  if (offset > stream.Length() || stream.Length() - offset < CodeSize) return;
  stream[offset + 2] = aux;
}

uint8_t PlainByteOf(const TFormatCode& code) {
  switch (code.Code) {
    case fcSpecial: return static_cast<uint8_t>(code.Value & 0xFF);
    case fcPicture: return skPicture;
    case fcObject: return skObject;
    default: return 0;
  }
}

bool TContentWalker::Next(TContentItem& item) {
  if (FOffset >= FLength) return false;
  const uint8_t* p = FData + FOffset;
  item.Offset = FOffset;
  // A text run reaches to the next zero byte or to the end of the stream, so it holds at least one
  // byte.
  if (*p != 0) {
    const void* zero = std::memchr(p, 0, FLength - FOffset);
    const size_t end = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - FData) : FLength;
    item.Size = end - FOffset;
    item.IsCode = false;
    FOffset = end;
    return true;
  }
  // FOffset stays on the cut code, so further calls return false too.
  if (FLength - FOffset < CodeSize) {
    FTruncated = true;
    return false;
  }
  item.Size = CodeSize;
  item.IsCode = true;
  item.Code.Code = p[1];
  item.Code.Aux = p[2];
  item.Code.Value = ReadInt32(p + 3);
  FOffset += CodeSize;
  return true;
}

size_t PositionCount(const uint8_t* data, size_t length) {
  TContentWalker w(data, length);
  TContentItem it;
  size_t n = 0;
  while (w.Next(it)) {
    if (!it.IsCode)
      n += it.Size;
    else if (IsPositionedCode(it.Code.Code))
      ++n;
  }
  return n;
}

void ContentToPlain(const uint8_t* data, size_t length, TFlexibleString& out) {
  // The size comes from a walk with the same rules as the one below, so the writes fill `out`
  // exactly. `data` must not point into `out`, which is resized before the copying.
  out.SetLength(PositionCount(data, length));
  uint8_t* o = out.Data();
  TContentWalker w(data, length);
  TContentItem it;
  while (w.Next(it)) {
    if (!it.IsCode) {
      std::memcpy(o, data + it.Offset, it.Size);
      o += it.Size;
    } else if (IsPositionedCode(it.Code.Code)) {
      *o++ = PlainByteOf(it.Code);
    }
  }
}

// Text AB, an attribute code, then CD: for pos 3 the first run raises count to 2, the code at
// offset 2 adds nothing, and the run at offset 10 gives 10 + (3 - 2) = 11.
size_t ContentOffset(const uint8_t* data, size_t length, size_t pos) {
  TContentWalker w(data, length);
  TContentItem it;
  size_t count = 0;
  while (w.Next(it)) {
    if (!it.IsCode) {
      // An item that contains pos has returned already, so count is at most pos here and the
      // unsigned difference cannot wrap.
      if (pos - count < it.Size) return it.Offset + (pos - count);
      count += it.Size;
    } else if (IsPositionedCode(it.Code.Code)) {
      if (count == pos) return it.Offset;
      ++count;
    }
  }
  return length;
}

TCharAttrs AttrsAtItem(const uint8_t* data, size_t length, size_t pos) {
  TCharAttrs a = ProgramDefaultCharAttrs();
  TContentWalker w(data, length);
  TContentItem it;
  size_t count = 0;
  while (w.Next(it)) {
    if (!it.IsCode) {
      if (pos - count < it.Size) return a;
      count += it.Size;
    } else if (IsAttrCode(it.Code.Code)) {
      a[it.Code.Code] = it.Code.Value;
    } else if (IsPositionedCode(it.Code.Code)) {
      if (count == pos) return a;
      ++count;
    }
  }
  return a;
}

void MergeItemAttrs(const uint8_t* data, size_t length, size_t from, size_t to, TCharAttrs& common, bool& any) {
  if (from >= to) return;
  TCharAttrs a = ProgramDefaultCharAttrs();
  TContentWalker w(data, length);
  TContentItem it;
  size_t count = 0;
  auto merge = [&] {
    if (any) {
      MergeCommon(common, a);
    } else {
      common = a;
      any = true;
    }
  };
  // Stopping once count reaches `to` keeps attribute codes behind the range out of the result.
  while (count < to && w.Next(it)) {
    if (!it.IsCode) {
      // The bytes of a run share one attribute set, so a single merge covers a run that overlaps
      // the range even partly. With from = 3, a run of 3 bytes at position 0 is skipped, while one
      // of 4 bytes is merged.
      if (count + it.Size > from) merge();
      count += it.Size;
    } else if (IsAttrCode(it.Code.Code)) {
      a[it.Code.Code] = it.Code.Value;
    } else if (IsPositionedCode(it.Code.Code)) {
      if (count >= from) merge();
      ++count;
    }
  }
}

TCharAttrs LeadingAttrs(const uint8_t* data, size_t length) {
  // Starts from NONE, not the defaults, so a slot that no code sets can be told from one set to
  // its default value. A slot set twice keeps the later value.
  TCharAttrs a = NoCharAttrs();
  TContentWalker w(data, length);
  TContentItem it;
  while (w.Next(it)) {
    if (!it.IsCode || IsPositionedCode(it.Code.Code)) break;
    if (IsAttrCode(it.Code.Code)) a[it.Code.Code] = it.Code.Value;
  }
  return a;
}

// The first pass collects the offsets of redundant codes without touching the bytes, then the
// stream is compacted, and a second walk trims attribute codes from the end.
bool NormalizeContent(TFlexibleString& stream) {
  struct TPending {
    size_t Offset = 0;
    int32_t Prior = 0;  // the slot's value before the pending code
    bool On = false;
  };
  TPending pending[caCount];
  TCharAttrs cur = ProgramDefaultCharAttrs();
  std::vector<size_t> drop;  // offsets of codes to remove, ascending once sorted

  auto clearPending = [&pending] {
    for (TPending& p : pending) p.On = false;
  };

  {
    TContentWalker w(stream);
    TContentItem it;
    while (w.Next(it)) {
      // The codes before this item now affect a position and have to stay, so later codes may no
      // longer cancel them.
      if (!it.IsCode || IsPositionedCode(it.Code.Code)) {
        clearPending();
        continue;
      }
      if (!IsAttrCode(it.Code.Code)) continue;
      const int slot = it.Code.Code;
      const int32_t v = it.Code.Value;
      TPending& p = pending[slot];
      if (v == cur[slot]) {
        drop.push_back(it.Offset);
      } else if (p.On) {
        drop.push_back(p.Offset);
        // Back at the value before the pending code, so both go: with 20 in force, a 24 directly
        // followed by a 20 leaves neither.
        if (v == p.Prior) {
          drop.push_back(it.Offset);
          cur[slot] = p.Prior;
          p.On = false;
        } else {
          p.Offset = it.Offset;
          cur[slot] = v;
        }
      } else {
        p = {it.Offset, cur[slot], true};
        cur[slot] = v;
      }
    }
  }

  bool changed = false;
  if (!drop.empty()) {
    // A pending code is dropped later than the codes behind it, so sort before compacting.
    std::sort(drop.begin(), drop.end());
    uint8_t* d = stream.Data();
    size_t write = 0, read = 0;
    // Moves the kept bytes down over the dropped codes. In 30 bytes with drops at 0 and 16, bytes
    // 8..15 move to 0 and 24..29 to 8, leaving 14.
    for (size_t off : drop) {
      std::memmove(d + write, d + read, off - read);
      write += off - read;
      read = off + CodeSize;
    }
    std::memmove(d + write, d + read, stream.Length() - read);
    write += stream.Length() - read;
    stream.SetLength(write);
    changed = true;
  }

  // Attribute codes at the very end.
  TContentWalker w(stream);
  TContentItem it;
  size_t keepEnd = 0;  // end of the last item that is not an attribute code
  while (w.Next(it))
    if (!it.IsCode || !IsAttrCode(it.Code.Code)) keepEnd = it.Offset + it.Size;
  // With a partial code at the end, stepping back 8 bytes at a time would not land on code
  // boundaries, so the tail stays.
  if (w.Truncated()) return changed;
  // Two attribute codes alone make 16 bytes with keepEnd 0: one step leaves 8, and the 15-byte
  // limit ends the trimming there.
  size_t len = stream.Length();
  while (len > 15 && len - CodeSize >= keepEnd) len -= CodeSize;
  if (len != stream.Length()) {
    stream.SetLength(len);
    changed = true;
  }
  return changed;
}

int32_t SaveLineStartAttrs(TFlexibleString& buffer, const TCharAttrs& attrs) {
  const TCharAttrs& def = ProgramDefaultCharAttrs();
  if (attrs == def) return -1;
  const auto offset = static_cast<int32_t>(buffer.Length());
  // Slot numbers are below caCount, so a slot byte cannot be taken for the end mark 29. Two
  // differing slots take 2 * 5 + 1 = 11 bytes.
  for (int i = 0; i < caCount; ++i) {
    if (attrs[i] == def[i]) continue;
    buffer.AppendByte(static_cast<uint8_t>(i));
    buffer.AppendInt(attrs[i]);
  }
  buffer.AppendByte(LineStartAttrsEnd);
  return offset;
}

TCharAttrs LoadLineStartAttrs(const TFlexibleString& buffer, int32_t offset) {
  TCharAttrs a = ProgramDefaultCharAttrs();
  if (offset < 0) return a;
  const size_t len = buffer.Length();
  // A record is 5 bytes long. One cut short ends the loading with the values read so far, and an
  // unknown slot number is skipped.
  for (size_t i = static_cast<size_t>(offset); i < len && buffer[i] != LineStartAttrsEnd; i += 5) {
    if (len - i < 5) break;
    if (buffer[i] < caCount) a[buffer[i]] = ReadInt32(buffer.Data() + i + 1);
  }
  return a;
}

}  // namespace qm
