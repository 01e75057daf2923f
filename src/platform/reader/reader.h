// The package reader library `libreader.so`: reads entries of the installed
// package (a zip archive) into memory the caller provides.
//
// A stand-in for the phone's native library of the same name, with the same
// C ABI: NUL-terminated UTF-8 strings, 32-bit signed integers. Callers find it
// by name with dlopen; this header is for the library itself and its tests.
// Every entry point may be called from several threads at the same time.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens the package file for all later calls. Returns 0, or -1 when the file
// cannot be opened as a zip archive (the other calls then find nothing).
int32_t SetupAssetManager(const char* packagePath);

// Nonzero exactly when the package holds an entry of that name.
int32_t existsAsset(const char* name);

// The entry's size after decompression; -1 when there is no such entry;
// -2 when the entry cannot be served whole: its size does not fit in 32 bits,
// or it claims more than its compressed data can hold (a damaged package).
int32_t getAssetLength(const char* name);

// Writes the first `size` bytes of the entry's content (fewer when the entry
// is shorter) to `destination`, reading the entry to its end to verify it.
// Returns the number of bytes written, or -1 when the entry is missing or
// damaged (data that does not decompress, a checksum mismatch, a content
// size other than the one it claims); `destination` may then hold part of it.
int32_t loadAsset(const char* name, void* destination, int32_t size);

#ifdef __cplusplus
}
#endif
