// Hostile bytes through the asset read path: the first byte chooses the
// entry point, the rest is the input.
//   even: a container (BF over bytes), then every member as a serialized
//         file (AF) with every object read both by Describe.collect and as
//         a texture by T2D (whatever its class, to reach more layouts);
//   odd:  the bytes as one serialized file, read the same way.
// Every failure must be an exception; crashes, hangs and allocations far
// beyond the input are what the fuzzer looks for. LZMA goes through the
// host's SevenZipHelper hooks.
#include <cstdint>
#include <exception>
#include <memory>

#include "decode/AF.h"
#include "decode/BF.h"
#include "decode/Describe.h"
#include "decode/SevenZipHooks.h"
#include "decode/T2D.h"

namespace {

void readMember(const std::string& name, std::shared_ptr<gh::Stream> stream) {
  auto reader = std::make_shared<US::EndianBinaryReader>(std::move(stream), US::EndianType::BigEndian);
  US::AF asset(name, reader);
  if (!asset.valid) return;
  for (const auto& [id, object] : asset.preloadTable) {
    try {
      US::ObjectDictionary dictionary;
      US::Describe::collect(object, dictionary);
    } catch (const std::exception&) {
    }
    try {
      US::T2D texture(object, true);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool hooksInstalled = (US::installSevenZipHooks(), true);
  (void)hooksInstalled;
  if (size == 0) return 0;
  gh::Bytes input(data + 1, data + size);
  if (data[0] % 2 == 1) {
    readMember("fuzz", std::make_shared<gh::MemoryStream>(std::move(input)));
    return 0;
  }
  try {
    US::BF bundle(gh::makeByteArray(std::move(input)));
    for (const auto& member : bundle.MemoryAssetsFileList) readMember(member.fileName, member.memStream);
  } catch (const std::exception&) {
  }
  return 0;
}
