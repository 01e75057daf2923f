// The host's LZMA hooks of `US::BF`: SevenZipHelper.StreamDecompress in its
// one-argument form (a stream with size field) and its two-argument form (a
// block of known decoded size), as USINIT.init hands them to Misc.init.
#pragma once

#include "decode/BF.h"

namespace US {

BF::STREAM_DECOMPRESS sevenZipStreamDecompress();
BF::STREAM_DECOMPRESS_SIZE sevenZipStreamDecompressSize();

// Sets BF::StreamDecompress and BF::StreamDecompressSize to the two above.
void installSevenZipHooks();

}  // namespace US
