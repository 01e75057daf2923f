/*
 * Moves bytes between callers and a fixed block of memory through one position, which reads and
 * writes both advance. The position may lie past the length: a read there returns 0, while a write
 * first zeroes the gap and then grows the length, at most up to the capacity. Read, Write, Seek
 * and setPosition throw once the stream is closed.
 */
#include "platform/MemoryRegionStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

MemoryRegionStream::MemoryRegionStream(uint8_t* base, int64_t length)
    : MemoryRegionStream(base, length, length, false) {}

MemoryRegionStream::MemoryRegionStream(uint8_t* base, int64_t length, int64_t capacity, bool writable)
    : base_(base), length_(length), capacity_(capacity), writable_(writable) {
  if (length < 0 || capacity < length) throw std::invalid_argument("MemoryRegionStream: bad length or capacity");
}

void MemoryRegionStream::checkOpen() const {
  if (!open_) throw std::runtime_error("MemoryRegionStream: the stream is closed");
}

int32_t MemoryRegionStream::Read(uint8_t* destination, int32_t offset, int32_t count) {
  checkOpen();
  if (offset < 0) throw std::invalid_argument("MemoryRegionStream.Read: negative offset");
  if (count <= 0 || position_ >= length_) return 0;
  // Clamped to what is left: at position 8 of length 10, asking for 5 copies 2 bytes and returns
  // 2.
  const int64_t n = std::min<int64_t>(count, length_ - position_);
  std::memcpy(destination + offset, base_ + position_, static_cast<size_t>(n));
  position_ += n;
  return static_cast<int32_t>(n);
}

void MemoryRegionStream::Write(const uint8_t* source, int32_t offset, int32_t count) {
  checkOpen();
  if (!writable_) throw std::runtime_error("MemoryRegionStream.Write: the stream is read-only");
  if (count < 0 || offset < 0) throw std::invalid_argument("MemoryRegionStream.Write: negative count or offset");
  // Compared this way round so that a position far past the end cannot overflow.
  if (count > capacity_ - position_)
    throw std::runtime_error("MemoryRegionStream.Write: writing past the capacity of the region");
  // Bytes between the old end and a position seeked past it read as zeros.
  if (position_ > length_) std::memset(base_ + length_, 0, static_cast<size_t>(position_ - length_));
  if (count > 0) std::memcpy(base_ + position_, source + offset, static_cast<size_t>(count));
  position_ += count;
  // With length 4, capacity 16 and position 8, writing 2 bytes zeroes bytes 4 to 7 and leaves
  // length 10; a count of 0 there still grows the length to 8.
  length_ = std::max(length_, position_);
}

int64_t MemoryRegionStream::Seek(int64_t offset, gh::SeekOrigin origin) {
  checkOpen();
  const int64_t base = origin == gh::SeekOrigin::Begin ? 0 : origin == gh::SeekOrigin::Current ? position_ : length_;
  int64_t position = 0;
  if (__builtin_add_overflow(base, offset, &position))
    throw std::out_of_range("MemoryRegionStream.Seek: position out of range");
  // The position changes only here, so a seek that overflows or lands before the start leaves it
  // where it was.
  setPosition(position);
  return position_;
}

void MemoryRegionStream::setPosition(int64_t position) {
  checkOpen();
  if (position < 0) throw std::out_of_range("MemoryRegionStream: position before the start of the region");
  position_ = position;
}
