/*
 * Connects the engine's swap hook to the TIFF code: WriteSwap and ReadSwap pass the same geometry,
 * with width and height given twice, and return the TIFF status unchanged.
 */
#include "io/swap_files.h"

#include "engine/pixel_store.h"
#include "io/tiff_file.h"

namespace OZOio {

namespace {

int WriteSwap(const std::string& path, int width, int height, int typeCode, const void* pixels) {
    return WriteTiffImage(path, width, height, typeCode, width, height, pixels);
}

int ReadSwap(const std::string& path, int width, int height, int typeCode, void* pixels) {
    return ReadTiffImage(path, width, height, typeCode, width, height, pixels);
}

}  // namespace

void InstallSwapFiles() { OZOengine::SetSwapFileHandlers({&WriteSwap, &ReadSwap}); }

}  // namespace OZOio
