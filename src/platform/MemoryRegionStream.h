// A seekable stream over a native memory region that it does not own.
//
// Read-only over (base, length), or read-write over (base, length, capacity):
// writes may extend the length up to the capacity. Closing never frees the
// region; it belongs to whoever allocated it.
#pragma once

#include <cstdint>

#include "platform/Stream.h"

class MemoryRegionStream final : public gh::Stream {
 public:
  MemoryRegionStream(uint8_t* base, int64_t length);
  MemoryRegionStream(uint8_t* base, int64_t length, int64_t capacity, bool writable);

  int32_t Read(uint8_t* destination, int32_t offset, int32_t count) override;
  void Write(const uint8_t* source, int32_t offset, int32_t count) override;
  int64_t Seek(int64_t offset, gh::SeekOrigin origin) override;
  int64_t Length() const override { return length_; }
  int64_t Position() const override { return position_; }
  void setPosition(int64_t position) override;
  void Close() override { open_ = false; }

  uint8_t* base() const { return base_; }
  // base + position, through which a caller-owned region is freed.
  uint8_t* PositionPointer() const { return base_ + position_; }
  int64_t Capacity() const { return capacity_; }
  bool CanWrite() const { return writable_; }
  bool isOpen() const { return open_; }

 private:
  void checkOpen() const;
  uint8_t* base_;
  int64_t length_;
  int64_t capacity_;
  int64_t position_ = 0;
  bool writable_;
  bool open_ = true;
};
