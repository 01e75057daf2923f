/*
 * Supplies the default hooks for Misc.init and an ASTC decoder with the same signature as the two
 * empty ones. init passes only the empty pair, so decAstc runs only where a caller passes it as a
 * hook or calls it directly.
 */
#include "decode/USINIT.h"

#include <stdexcept>

#include "boot/FileUtils.h"
#include "decode/SevenZipHooks.h"
#include "decode/TexturePixels.h"

void USINIT::init() {
  Misc::init([](std::string path, gh::ByteArray data) { FileUtils::create(path, data); },
             US::sevenZipStreamDecompress(), US::sevenZipStreamDecompressSize(), Misc::DEC(&USINIT::dec),
             Misc::DECH(&USINIT::dech));
}

void USINIT::dec(gh::ByteArray, int32_t, int32_t, gh::ByteArray, int32_t, int32_t) {}

void USINIT::dech(gh::ByteArray, int32_t, int32_t, gh::ByteArray, int32_t, int32_t) {}

void USINIT::decAstc(gh::ByteArray source, int32_t width, int32_t height, gh::ByteArray destination,
                     int32_t blockWidth, int32_t blockHeight) {
  if (!source) throw std::runtime_error("USINIT.decAstc: the texture has no inline pixels");
  if (!destination) throw std::runtime_error("USINIT.decAstc: no destination array");
  // The decoder below takes a single edge for both directions. Whether that edge is a supported
  // one, and whether both arrays are long enough, is checked by astcToRgba.
  if (blockWidth != blockHeight)
    throw std::runtime_error("USINIT.decAstc: block " + std::to_string(blockWidth) + "x" + std::to_string(blockHeight) +
                             " is not square");
  gh::astcToRgba(*source, blockWidth, width, height, *destination);
}
