// `USINIT`: the host's default wiring of the decode worker's hooks, and a
// real ASTC decoder that scripts may pass as a decode hook instead of the
// do-nothing defaults.
#pragma once

#include <string>

#include "decode/Misc.h"
#include "platform/engine/Component.h"

class USINIT : public gh::engine::Component {
 public:
  // Misc.init with FileUtils.create, the two SevenZipHelper.StreamDecompress
  // forms and the do-nothing dec and dech.
  static void init();

  // Leave the destination unchanged.
  static void dec(gh::ByteArray source, int32_t width, int32_t height, gh::ByteArray destination, int32_t blockWidth,
                  int32_t blockHeight);
  static void dech(gh::ByteArray source, int32_t width, int32_t height, gh::ByteArray destination, int32_t blockWidth,
                   int32_t blockHeight);

  // Decodes the ASTC blocks of `source` into the first width * height * 4
  // bytes of `destination` as RGBA8 rows, top row first (for `_num` 4).
  // Throws when the source is absent or short, the block is not square or
  // the destination too small.
  static void decAstc(gh::ByteArray source, int32_t width, int32_t height, gh::ByteArray destination,
                      int32_t blockWidth, int32_t blockHeight);

  std::string typeName() const override { return "USINIT"; }
};
