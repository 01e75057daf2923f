// What `gamehost bundle` shows: a container read the way the decode worker
// reads it (members, serialized files, textures), then reported as a
// readable summary or a JSON document, and written out as files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "decode/AF.h"
#include "decode/BF.h"
#include "decode/T2D.h"

namespace US {

struct InspectedTexture {
  int64_t m_PathID = 0;
  std::unique_ptr<T2D> texture;  // null when the read failed
  std::string error;
};

struct InspectedMember {
  std::string fileName;
  gh::Bytes bytes;
  // Null only when the bytes are too short to hold a serialized-file header.
  // A file of a generation the reader does not support, or one that failed
  // to parse, is kept invalid, with `error` saying why.
  std::unique_ptr<AF> asset;
  std::string error;
  std::vector<InspectedTexture> textures;  // class-28 objects of a valid file
};

class BundleInspection {
 public:
  // Reads the container (a ".lz4" name is unwrapped first) and every member.
  // Throws when the file is missing or a directory, the container cannot be read, or its
  // signature or format is not one the reader lays out; members that do not
  // parse are reported, not raised.
  explicit BundleInspection(const std::string& fileName);

  std::unique_ptr<BF> bundle;
  std::vector<InspectedMember> members;
};

// The inspector's JSON document. Reads every object that has a type tree
// (this moves the files' readers and marks their trees, as any read does).
nlohmann::ordered_json toJson(BundleInspection& inspection);

void writeSummary(const BundleInspection& inspection, std::ostream& out);

struct Extraction {
  std::vector<std::filesystem::path> written;
  std::vector<std::string> warnings;  // textures that could not become a PNG
};

// Writes each member's bytes under `directory` by its stored name made safe,
// and each texture's inline pixels as "<member>.textures/<m_PathID>.raw",
// with a PNG beside it when the format converts. Throws when a file cannot
// be written.
Extraction extract(const BundleInspection& inspection, const std::filesystem::path& directory);

// Lower-case hex MD5 of the bytes.
std::string md5Hex(const gh::Bytes& bytes);

}  // namespace US
