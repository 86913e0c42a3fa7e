#pragma once
// Pixel stores handed to the swap files and stores whose swap file is lost.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/basic_image.h"

namespace ozotest {

// A swap-file path of this test process that no other test uses.
inline std::string TestSwapPath() {
    static std::atomic<int> next{0};
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/ozo-test-" + std::to_string(getpid()) + "-" +
           std::to_string(next++) + ".tmp";
}

// Lets the store be swapped out, as when its operand is finalised.
inline void ReleaseFromOwner(OZOengine::PixelStore& store) {
    std::lock_guard hold(store.mutex);
    store.keepInMemory = false;
}

// Swaps a store out to a file and deletes the file, as when a swap file is lost: the next pin cannot
// get the pixels back. Test programs without the image files swap to files that are never kept.
inline void LoseThePixels(OZOengine::PixelStore& store) {
    if (!OZOengine::GetSwapFileHandlers().write)
        OZOengine::SetSwapFileHandlers(
            {[](const std::string&, int, int, int, const void*) { return 0; },
             [](const std::string&, int, int, int, void*) { return OZOengine::ST_CACHE_RESTORE_FAILED; }});
    store.cachePath = TestSwapPath();
    ReleaseFromOwner(store);
    ASSERT_EQ(store.WriteCache(), 0);
    std::remove(store.cachePath.c_str());
    std::remove((store.cachePath + "lab").c_str());
}

inline void LoseThePixels(OZOengine::OZO_BasicImage& image) { LoseThePixels(*image.store); }

}  // namespace ozotest
