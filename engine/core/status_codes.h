#pragma once

namespace OZOengine {

// Answers of the operations that a pixel type does not have.
constexpr int ST_NOT_FOR_TYPE = 7;
constexpr int ST_BINARY_ONLY = 3100;
constexpr int ST_RGB_ONLY = 3110;

// Geometry checks of a source against the destination.
constexpr int ST_NO_SOURCE = 700;
constexpr int ST_WIDTH_DIFFERS = 702;
constexpr int ST_HEIGHT_DIFFERS = 712;
constexpr int ST_TYPE_DIFFERS = 728;

// Labelling and object measures.
constexpr int ST_NO_MEMORY_32BIT = 422;
constexpr int ST_BINARY_SOURCE_ONLY = 3102;
constexpr int ST_TOO_MANY_BLOBS = 7000;
constexpr int ST_NO_LABELS = 7010;

// Object counts and distances not made yet.
constexpr int NOT_COUNTED = 0x7fffffff;

}  // namespace OZOengine
