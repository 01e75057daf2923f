/*
 * Copies between streams in chunks, refuses the operations that restricted streams do not offer,
 * and implements reading, writing and seeking over a growable byte vector. The in-memory stream
 * keeps one position for reads and writes; it may be set past the end, and the vector grows only
 * when bytes are written there.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gh {

void Stream::CopyTo(Stream& target) {
  uint8_t chunk[81920];
  // Each round writes just the n bytes read, so short reads are fine; the first result of 0 or
  // less ends the copy.
  for (int32_t n; (n = Read(chunk, 0, sizeof chunk)) > 0;) target.Write(chunk, 0, n);
}

void ReadOnlyStream::Write(const uint8_t*, int32_t, int32_t) { refuse("cannot be written"); }

void ReadOnlyStream::refuse(const char* what) const {
  throw std::logic_error(std::string(subject_) + " " + what);
}

int64_t ForwardOnlyStream::Seek(int64_t, SeekOrigin) { refuse("cannot seek"); }

void ForwardOnlyStream::setPosition(int64_t) { refuse("cannot seek"); }

int64_t ForwardOnlyStream::Length() const { refuse("has no length"); }

void MemoryStream::checkOpen() const {
  if (closed_) throw std::runtime_error("MemoryStream: the stream is closed");
}

int32_t MemoryStream::Read(uint8_t* destination, int32_t offset, int32_t count) {
  checkOpen();
  if (count <= 0 || position_ >= Length()) return 0;
  const int64_t n = std::min<int64_t>(count, Length() - position_);
  std::memcpy(destination + offset, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return static_cast<int32_t>(n);
}

void MemoryStream::Write(const uint8_t* source, int32_t offset, int32_t count) {
  checkOpen();
  if (count < 0) throw std::invalid_argument("MemoryStream.Write: negative count");
  // Leaving here keeps an empty write past the end from growing the vector.
  if (count == 0) return;
  const size_t end = static_cast<size_t>(position_) + static_cast<size_t>(count);
  // The resize zero-fills any gap: 3 bytes, position 5 and count 2 give end 7, with bytes 3 and 4
  // zero.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, source + offset, static_cast<size_t>(count));
  position_ = static_cast<int64_t>(end);
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  checkOpen();
  const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Length();
  setPosition(base + offset);
  return position_;
}

void MemoryStream::setPosition(int64_t position) {
  checkOpen();
  if (position < 0) throw std::out_of_range("MemoryStream: position before the start of the stream");
  position_ = position;
}

}  // namespace gh
