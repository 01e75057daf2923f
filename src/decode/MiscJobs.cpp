// The decode worker's two jobs, run on its thread between a request state
// and its result state. Any error they throw becomes the request's failure.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>

#include "decode/AF.h"
#include "decode/Describe.h"
#include "decode/EndianBinaryReader.h"
#include "decode/Misc.h"
#include "decode/MiscMessages.h"
#include "decode/T2D.h"
#include "decode/TexturePixels.h"

namespace msg = gh::misc_messages;

namespace {

constexpr uint16_t kTextureClass = 28;
constexpr uint16_t kDictionaryClass = 213;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePtr openFile(const std::string& path, const char* mode) {
  FilePtr file(std::fopen(path.c_str(), mode), &std::fclose);
  if (!file) throw std::runtime_error(msg::cannotOpen(path, std::strerror(errno)));
  return file;
}

// The shared buffer: `size` zero bytes, backed by huge pages where the kernel
// offers them, so that filling many MiB from a file or a hook misses the TLB
// far less often. The advice is given before the zeros touch the pages.
gh::ByteArray makeSharedBuffer(size_t size) {
  auto array = gh::makeByteArray();
  array->reserve(size);
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(array->data()) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(array->data()) + size) & ~(page - 1);
  // Only advice: where it is refused the array is an ordinary one.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  array->resize(size);
  return array;
}

// Writes the first `size` bytes of `bytes` to `path` (an empty file for a
// size of 0 or less), creating its directory first.
void writeOutput(const std::string& path, const gh::Bytes& bytes, int64_t size) {
  namespace fs = std::filesystem;
  const fs::path directory = fs::path(path).parent_path();
  std::error_code ec;
  if (!directory.empty() && !fs::is_directory(directory, ec)) {
    fs::create_directories(directory, ec);
    if (ec) throw std::runtime_error(msg::cannotWrite(path, ec.message()));
  }
  FilePtr file = openFile(path, "wb");
  const size_t count = static_cast<size_t>(std::clamp<int64_t>(size, 0, static_cast<int64_t>(bytes.size())));
  if (count > 0 && std::fwrite(bytes.data(), 1, count, file.get()) != count)
    throw std::runtime_error(msg::cannotWrite(path, std::strerror(errno)));
  if (std::fclose(file.release()) != 0) throw std::runtime_error(msg::cannotWrite(path, std::strerror(errno)));
}

// The serialized files of the bundle that parse, in member order, with the
// generation-6 version rule applied.
std::vector<std::unique_ptr<US::AF>> parseFiles(const US::BF& bundle, const std::optional<std::string>& bundlePath) {
  std::vector<std::unique_ptr<US::AF>> files;
  for (const US::BF::MemoryAssetsFile& member : bundle.MemoryAssetsFileList) {
    auto reader = std::make_shared<US::EndianBinaryReader>(member.memStream, US::EndianType::BigEndian);
    auto file = std::make_unique<US::AF>(member.fileName, reader);
    if (!file->valid) continue;
    US::applyContainerVersion(*file, bundle.versionEngine, bundlePath);
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace

void Misc::runDecodeJob(int32_t request) {
  Statics& s = statics();
  const gh::ByteArray input = std::move(s.fileBuffer);
  s.fileBuffer.reset();
  const auto bundle = request == STATE_READ_BUFFER ? std::make_unique<US::BF>(input) : std::make_unique<US::BF>(*s.path);
  const std::vector<std::unique_ptr<US::AF>> files = parseFiles(*bundle, s.path);

  s.desList.clear();
  s.bytes.reset();
  s.flag2 = false;
  int64_t outputSize = 0;
  for (const auto& file : files) {
    for (const auto& [pathId, object] : file->preloadTable) {
      if (object.Type2 == kDictionaryClass) {
        if (file->a_Stream->Length() < int64_t(object.Offset) + 4) continue;
        US::DictionaryRef dictionary = US::ObjectDictionary::make();
        s.desList.push_back(dictionary);
        US::Describe::collect(object, *dictionary);
      } else if (object.Type2 == kTextureClass) {
        const US::T2D texture(object, true, std::move(s.reusablePixels));
        if (const int32_t edge = gh::astcBlockEdge(texture.tt)) {
          s.flag2 = true;
          s.a = texture.a;
          s.b = texture.b;
          if (texture.a <= 0 || texture.b <= 0 || texture.a > kMaxTextureEdge || texture.b > kMaxTextureEdge)
            throw std::runtime_error(msg::badTextureSize(texture.n, texture.a, texture.b));
          if (s._num < 1) throw std::runtime_error(msg::badPixelBytes(s._num));
          outputSize = int64_t(texture.a) * texture.b * s._num;
          // Room for a 2048 x 2048 texture at least, and always for this one,
          // so that a hook never writes past the array; a big enough buffer
          // is reused as it is.
          const int64_t wanted = std::max(int64_t(s._num) * kPixelsPerStep, outputSize);
          if (wanted > std::numeric_limits<int32_t>::max()) throw std::runtime_error(msg::outputTooLarge(wanted));
          if (!s.buffer || static_cast<int64_t>(s.buffer->size()) < wanted)
            s.buffer = makeSharedBuffer(static_cast<size_t>(wanted));
          s.bytes = s.buffer;
          const DEC& hook = s._flag ? s.dech : s.dec;
          if (!hook) throw std::runtime_error(msg::hookNotSet(s._flag ? "dech" : "dec"));
          hook(texture.d, texture.a, texture.b, s.buffer, edge, edge);
          if (static_cast<int64_t>(s.buffer->size()) < outputSize)
            throw std::runtime_error(msg::hookShrankBuffer(static_cast<int64_t>(s.buffer->size()), outputSize));
        } else {
          s.flag2 = false;
          s.a = texture.a;
          s.b = texture.b;
          s.textureFormat = texture.tt;
          if (!texture.d) throw std::runtime_error(msg::textureOutOfStream(texture.n, pathId, texture.path));
          s.bytes = texture.d;
          outputSize = static_cast<int64_t>(texture.d->size());
        }
      }
    }
  }

  if (!s.bytes) {
    s.error = msg::kNoTexture;
    s.state.publish(STATE_DECODE_FAILED);
    return;
  }
  if (s.path3) writeOutput(*s.path3, *s.bytes, outputSize);
  s.state.publish(STATE_DECODED);
}

void Misc::runFileJob(int32_t request) {
  Statics& s = statics();
  s.bytes.reset();
  const int32_t failed = request == STATE_READ_FILE ? STATE_READ_FILE_FAILED : STATE_READ_FILE_INTPTR_FAILED;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*s.path, ec)) {
    s.error = msg::kNoFile;
    s.state.publish(failed);
    return;
  }
  FilePtr file = openFile(*s.path, "rb");
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0) throw std::runtime_error(msg::cannotOpen(*s.path, std::strerror(errno)));
  const int64_t size = info.st_size;
  if (size > std::numeric_limits<int32_t>::max()) throw std::runtime_error(msg::fileTooLarge(*s.path, size));
  if (!s.buffer)
    s.buffer = makeSharedBuffer(static_cast<size_t>(std::max<int64_t>(MAX_BUFF_SIZE, size)));
  else if (static_cast<int64_t>(s.buffer->size()) < size)
    s.buffer = makeSharedBuffer(static_cast<size_t>(size));
  const size_t got = size > 0 ? std::fread(s.buffer->data(), 1, static_cast<size_t>(size), file.get()) : 0;
  if (static_cast<int64_t>(got) != size) throw std::runtime_error(msg::shortRead(*s.path, static_cast<int64_t>(got), size));
  s.fileSize = static_cast<int32_t>(size);
  s.bytes = s.buffer;
  s.state.publish(request == STATE_READ_FILE ? STATE_FILE_READ : STATE_FILE_INTPTR_READ);
}
