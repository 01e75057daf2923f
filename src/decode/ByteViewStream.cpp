/*
 * Serves reads from a slice of shared memory, copying bytes only when a caller asks for them.
 * adopt moves a byte vector under a shared owner, and a view keeps that owner so its raw pointer
 * stays valid. Read and Seek work on one position, and both throw once the stream is closed.
 */
#include "decode/ByteViewStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace gh {

SharedBytes SharedBytes::adopt(Bytes bytes) {
  auto owner = std::make_shared<Bytes>(std::move(bytes));
  SharedBytes shared;
  shared.data = owner->data();
  shared.size = static_cast<int64_t>(owner->size());
  // Moved last, because the lines above still read through owner.
  shared.owner = std::move(owner);
  return shared;
}

ByteViewStream::ByteViewStream(SharedBytes bytes, int64_t offset, int64_t length)
    : ReadOnlyStream("ByteViewStream: the stream"), owner_(std::move(bytes.owner)), begin_(bytes.data + offset), length_(length) {}

void ByteViewStream::checkOpen() const {
  if (closed_) throw std::runtime_error("ByteViewStream: the stream is closed");
}

int32_t ByteViewStream::Read(uint8_t* destination, int32_t offset, int32_t count) {
  checkOpen();
  if (count <= 0 || position_ >= length_) return 0;
  const int64_t n = std::min<int64_t>(count, length_ - position_);
  std::memcpy(destination + offset, begin_ + position_, static_cast<size_t>(n));
  position_ += n;
  return static_cast<int32_t>(n);
}

int64_t ByteViewStream::Seek(int64_t offset, SeekOrigin origin) {
  checkOpen();
  const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : length_;
  // The target may lie past the end: 15 in a 10-byte view is accepted, and the next Read returns
  // 0.
  setPosition(base + offset);
  return position_;
}

void ByteViewStream::setPosition(int64_t position) {
  checkOpen();
  if (position < 0) throw std::out_of_range("ByteViewStream: position before the start of the stream");
  position_ = position;
}

}  // namespace gh
