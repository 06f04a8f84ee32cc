// The buffered input window that every reader reads through: one per open call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace qm {

class TInputWindow {
public:
  static constexpr size_t kChunkSize = 65536;
  static constexpr size_t kBufferSize = kChunkSize + 35;
  static constexpr size_t kMinUnread = 32;  // no refill while this many unread bytes remain

  // Answers a failed read: true repeats it, false ends the open (Refill then raises EAbort).
  using TReadErrorHandler = std::function<bool()>;

  TInputWindow() = default;
  TInputWindow(const TInputWindow&) = delete;
  TInputWindow& operator=(const TInputWindow&) = delete;

  // The window is the memory block itself and is never refilled. The block must outlive the window.
  void AttachMemory(const char* data, size_t size);
  // Reads from fd (not owned) at explicit offsets; nothing is read until Refill.
  void AttachFile(int fd, uint64_t fileSize);
  void SetReadErrorHandler(TReadErrorHandler handler) { FOnReadError = std::move(handler); }

  // Moves the unread tail to the front and reads behind it when fewer than kMinUnread bytes remain
  // and the file is not all in the window. Raises EAbort when a failed read is not retried.
  void Refill();

  const char* Data() const { return FData; }   // buffer start
  size_t Valid() const { return FValid; }      // valid bytes from Data()
  size_t Pos() const { return FPos; }          // current position in the buffer
  uint64_t FileSize() const { return FFileSize; }
  bool AtEnd() const { return FPos >= FValid && FBufferOffset + FValid >= FFileSize; }
  std::string_view Unread() const { return {FData + FPos, FValid - FPos}; }
  // Moves the position on by n bytes, at most to the end of the valid bytes.
  void Advance(size_t n) { FPos += n < FValid - FPos ? n : FValid - FPos; }
  // The next byte (refilling first), or -1 at the end.
  int GetByte();

private:
  const char* FData = nullptr;
  std::unique_ptr<char[]> FBuffer;
  int FFd = -1;
  size_t FValid = 0;
  size_t FPos = 0;
  uint64_t FBufferOffset = 0;
  uint64_t FFileSize = 0;
  TReadErrorHandler FOnReadError;
};

}  // namespace qm
