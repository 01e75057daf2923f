// Seekable byte streams: the common interface and the growable in-memory
// stream. `MemoryRegionStream` (platform/) is the other implementation.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace gh {

enum class SeekOrigin { Begin, Current, End };

class Stream {
 public:
  virtual ~Stream() = default;

  // Copies up to `count` bytes into destination[offset...]; returns how many.
  virtual int32_t Read(uint8_t* destination, int32_t offset, int32_t count) = 0;
  // Writes count bytes from source[offset...] at the position, or throws
  // without writing anything.
  virtual void Write(const uint8_t* source, int32_t offset, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Length() const = 0;
  virtual int64_t Position() const = 0;
  virtual void setPosition(int64_t position) = 0;
  virtual void Close() = 0;

  // One byte, or -1 at the end.
  int32_t ReadByte() {
    uint8_t b = 0;
    return Read(&b, 0, 1) == 1 ? b : -1;
  }
  // Copies from the position to the end into `target`.
  void CopyTo(Stream& target);
};

// Base of the streams that are read and never written: Write throws
// std::logic_error naming the stream ("HttpResponse: a response body cannot
// be written").
class ReadOnlyStream : public Stream {
 public:
  void Write(const uint8_t* source, int32_t offset, int32_t count) override;

 protected:
  // `subject` names what is read, for the errors: "ByteViewStream: the stream".
  explicit ReadOnlyStream(const char* subject) : subject_(subject) {}
  [[noreturn]] void refuse(const char* what) const;

 private:
  const char* subject_;
};

// Base of the streams read once from start to end (a response body, a
// decoder's output): they also cannot seek and have no length. Position is
// what has been read.
class ForwardOnlyStream : public ReadOnlyStream {
 public:
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void setPosition(int64_t position) override;
  int64_t Length() const override;
  int64_t Position() const override { return position_; }

 protected:
  using ReadOnlyStream::ReadOnlyStream;
  // Counts `n` bytes handed out by Read; restart counts from 0 again.
  void advance(int64_t n) { position_ += n; }
  void restart() { position_ = 0; }

 private:
  int64_t position_ = 0;
};

// A growable in-memory stream that owns its bytes.
class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int32_t Read(uint8_t* destination, int32_t offset, int32_t count) override;
  void Write(const uint8_t* source, int32_t offset, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const override { return position_; }
  void setPosition(int64_t position) override;
  void Close() override { closed_ = true; }

  const std::vector<uint8_t>& buffer() const { return bytes_; }
  std::vector<uint8_t> ToArray() const { return bytes_; }
  std::vector<uint8_t> release() { position_ = 0; return std::move(bytes_); }

 private:
  void checkOpen() const;
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  bool closed_ = false;
};

}  // namespace gh
