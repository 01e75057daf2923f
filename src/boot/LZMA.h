// `LZMA`: the file-level LZMA operations and the zip extraction tasks.
//
// The LZMA file operations use the file profile (first five bytes
// 5D 00 00 40 00); the in-memory codec is `SevenZipHelper`. The extraction
// tasks unpack a zip archive over frames on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ByteArray.h"
#include "platform/Callback.h"
#include "platform/engine/Task.h"

class LZMA {
 public:
  using Completion = gh::Callback<void(bool result, std::string error)>;
  using Progress = gh::Callback<void(std::string name, int32_t current, int32_t total)>;

  // -- Zip extraction ---------------------------------------------------------
  // Arguments are taken by value: they live in the task across its waits.
  // The entry that writes saveDir/writeLast, when one does, is written after
  // every other entry and only when they all succeeded.
  static gh::engine::Task unzip(std::string zipFilePath, std::string saveDir, std::string password,
                                Completion callback, Progress progressCallback, std::string writeLast = "");
  static gh::engine::Task unzipFile(std::string zipFilePath, std::string saveDir, std::string password,
                                    Completion callback, Progress progressCallback, std::string writeLast = "");
  static bool SaveZip(const std::string& saveDir, const gh::ByteArray& ZipByte, const std::string& password);

  // -- LZMA files -------------------------------------------------------------
  static void CompressFileLZMA(const std::string& inFile, const std::string& outFile);
  static void DecompressFileLZMA(const std::string& inFile, const std::string& outFile);
  static gh::ByteArray DecompressBytes(const gh::ByteArray& bytes);
  static std::string DecompressString(const gh::ByteArray& bytes);
  static bool isCompress(const gh::ByteArray& bytes);
  static bool isCompress(const std::string& inFile);
};
