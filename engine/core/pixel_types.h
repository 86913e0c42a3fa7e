#pragma once
// The pixel types, one trait per type code, and the engine's one switch over type codes. Slot bodies
// are written once as templates over a trait and reached through VisitPixelType.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/core/image_type_codes.h"

namespace OZOengine {

// How a slot visits the planes of a type: the single plane, every plane alike (RGB), or the real
// and imaginary planes as a pair (complex).
enum class PlaneVisit { Single, EachPlane, ComplexPair };

template <int Code>
struct PixelType;

template <class Element, int Code, int Bits, int Planes, PlaneVisit Visit, bool Binary = false>
struct PixelTypeTraits {
    using element_type = Element;
    static constexpr int code = Code;
    static constexpr int bits = Bits;  // bits per pixel of the format
    static constexpr bool spectrum = Code == IMG_SPECTRUM;
    static constexpr int planes = Planes;
    static constexpr PlaneVisit visit = Visit;
    static constexpr bool binary = Binary;
    static constexpr bool floating = std::is_floating_point_v<Element>;
};

template <> struct PixelType<IMG_BINARY> : PixelTypeTraits<uint8_t, IMG_BINARY, 1, 1, PlaneVisit::Single, true> {};
template <> struct PixelType<IMG_GREY8> : PixelTypeTraits<uint8_t, IMG_GREY8, 8, 1, PlaneVisit::Single> {};
template <> struct PixelType<IMG_GREY16> : PixelTypeTraits<uint16_t, IMG_GREY16, 16, 1, PlaneVisit::Single> {};
template <> struct PixelType<IMG_RGB24> : PixelTypeTraits<uint8_t, IMG_RGB24, 24, 3, PlaneVisit::EachPlane> {};
template <> struct PixelType<IMG_UINT32> : PixelTypeTraits<uint32_t, IMG_UINT32, 32, 1, PlaneVisit::Single> {};
template <> struct PixelType<IMG_FLOAT> : PixelTypeTraits<float, IMG_FLOAT, 32, 1, PlaneVisit::Single> {};
template <> struct PixelType<IMG_DOUBLE> : PixelTypeTraits<double, IMG_DOUBLE, 64, 1, PlaneVisit::Single> {};
template <> struct PixelType<IMG_COMPLEX> : PixelTypeTraits<double, IMG_COMPLEX, 128, 2, PlaneVisit::ComplexPair> {};
template <> struct PixelType<IMG_SPECTRUM> : PixelTypeTraits<double, IMG_SPECTRUM, 128, 2, PlaneVisit::ComplexPair> {};

// Sets of type codes, one bit per code, as the slot table lists them.
using TypeSet = uint32_t;
constexpr TypeSet TypeBit(int code) { return code >= IMG_BINARY && code <= IMG_SPECTRUM ? TypeSet(1) << code : 0; }
constexpr TypeSet T_BIN = TypeBit(IMG_BINARY);
constexpr TypeSet T_G8 = TypeBit(IMG_GREY8);
constexpr TypeSet T_G16 = TypeBit(IMG_GREY16);
constexpr TypeSet T_RGB = TypeBit(IMG_RGB24);
constexpr TypeSet T_U32 = TypeBit(IMG_UINT32);
constexpr TypeSet T_FLT = TypeBit(IMG_FLOAT);
constexpr TypeSet T_DBL = TypeBit(IMG_DOUBLE);
constexpr TypeSet T_CPX = TypeBit(IMG_COMPLEX) | TypeBit(IMG_SPECTRUM);
constexpr TypeSet T_NONE = 0;
constexpr TypeSet T_INTEGRAL = T_BIN | T_G8 | T_G16 | T_RGB | T_U32;
constexpr TypeSet T_ALL = T_INTEGRAL | T_FLT | T_DBL | T_CPX;

constexpr bool HasType(TypeSet set, int code) { return (set & TypeBit(code)) != 0; }

// The one switch over type codes: calls visit(PixelType<code>{}) for a code 1 to 9, otherwise
// unknown(). Both must answer the same type.
template <class Visit, class Unknown>
decltype(auto) VisitPixelType(int code, Visit&& visit, Unknown&& unknown) {
    switch (code) {
    case IMG_BINARY: return visit(PixelType<IMG_BINARY>{});
    case IMG_GREY8: return visit(PixelType<IMG_GREY8>{});
    case IMG_GREY16: return visit(PixelType<IMG_GREY16>{});
    case IMG_RGB24: return visit(PixelType<IMG_RGB24>{});
    case IMG_UINT32: return visit(PixelType<IMG_UINT32>{});
    case IMG_FLOAT: return visit(PixelType<IMG_FLOAT>{});
    case IMG_DOUBLE: return visit(PixelType<IMG_DOUBLE>{});
    case IMG_COMPLEX: return visit(PixelType<IMG_COMPLEX>{});
    case IMG_SPECTRUM: return visit(PixelType<IMG_SPECTRUM>{});
    default: return unknown();
    }
}


}  // namespace OZOengine
