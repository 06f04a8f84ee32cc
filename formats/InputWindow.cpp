/*
 * Keeps a sliding buffer over a file, or a direct view of a memory block, so that readers take
 * bytes from both in the same way; Refill does the sliding, and GetByte calls it when little is
 * left unread.
 */
#include "formats/InputWindow.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Errors.h"

namespace qm {

void TInputWindow::AttachMemory(const char* data, size_t size) {
  FFd = -1;
  FData = data;
  FValid = size;
  FPos = 0;
  FBufferOffset = 0;
  FFileSize = size;
}

void TInputWindow::AttachFile(int fd, uint64_t fileSize) {
  if (!FBuffer) FBuffer = std::make_unique<char[]>(kBufferSize);
  FFd = fd;
  FData = FBuffer.get();
  FValid = 0;
  FPos = 0;
  FBufferOffset = 0;
  FFileSize = fileSize;
}

void TInputWindow::Refill() {
  if (FFd < 0) return;
  size_t tail = FValid - FPos;
  if (tail >= kMinUnread || FBufferOffset + FValid >= FFileSize) return;
  char* buf = FBuffer.get();
  std::memmove(buf, buf + FPos, tail);
  FBufferOffset += FPos;
  FPos = 0;
  FValid = tail;
  uint64_t remain = FFileSize - FBufferOffset;  // tail included
  // The tail is at most 31 bytes here. With 65568 bytes or fewer remaining, the rest is read in
  // one go and fits the buffer of 65571; with more, 31 + 65536 = 65567 bytes are the most it
  // holds.
  size_t want = remain < kChunkSize + 33 ? static_cast<size_t>(remain) - tail : kChunkSize;
  size_t got = 0;
  while (got < want) {
    ssize_t n = pread(FFd, buf + tail + got, want - got, static_cast<off_t>(FBufferOffset + tail + got));
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      // The file became shorter than it was: what is there is all there is.
      FFileSize = FBufferOffset + tail + got;
      break;
    }
    if (!FOnReadError || !FOnReadError()) throw EAbort();
  }
  FValid = tail + got;
}

int TInputWindow::GetByte() {
  if (FValid - FPos < kMinUnread) Refill();
  if (FPos >= FValid) return -1;
  return static_cast<unsigned char>(FData[FPos++]);
}

}  // namespace qm
