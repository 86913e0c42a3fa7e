#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/core/status_codes.h"

namespace OZOengine {

// Status of a work buffer of elements T that cannot be had (bytes for colour images too).
template <class T>
constexpr int BufferMemoryStatus() {
    if constexpr (std::is_same_v<T, uint8_t>) return ST_NO_MEMORY_BYTES;
    else if constexpr (std::is_same_v<T, uint16_t>) return ST_NO_MEMORY_16BIT;
    else if constexpr (std::is_same_v<T, uint32_t>) return ST_NO_MEMORY_32BIT;
    else if constexpr (std::is_same_v<T, float>) return ST_NO_MEMORY_FLOATS;
    else return ST_NO_MEMORY_DOUBLES;
}

}  // namespace OZOengine
