// Arithmetic of an image with a value, power, inversion, and the bitwise logic of the integral types.
#include <limits>

#include "engine/core/cart_base.h"
#include "engine/images.h"
#include "engine/kernels/number_rules.h"
#include "engine/kernels/value_arithmetic.h"
#include "engine/slot_body.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace {

// Elements per thread at least in the power's split.
constexpr int64_t kPowerBlock = 16384;

// Colour planes hold bytes, as EachColourPlane requires, and each can get its own component of the
// value.
template <class P>
constexpr bool IsColour = P::visit == PlaneVisit::EachPlane;
template <class P>
constexpr bool IsComplex = P::visit == PlaneVisit::ComplexPair;
template <class P>
constexpr bool IsUnsignedGrey = !P::floating && !IsColour<P>;

// The value as one number for grey, float and double images.
double ScalarOf(const PixelValue& v) {
    // A complex value counts with its real part and not its magnitude, so 3 + 4i acts as 3 on a
    // grey image. A kind not listed counts as 0, which the divisions then treat as a zero divisor.
    switch (v.kind) {
    case VALUE_REAL: return v.d1;
    case VALUE_RGB: return v.RgbToGrey();
    case VALUE_COMPLEX: return v.d1;
    case VALUE_TRIPLE: return v.MeanOfComponents();
    default: return 0.0;
    }
}

// The value as (b, c) for complex images.
CCartBase ComplexOf(const PixelValue& v) {
    // Any other kind becomes a real number with imaginary part 0. Adding such a value therefore
    // shifts the real plane and leaves the values of the imaginary one as they are.
    if (v.kind == VALUE_COMPLEX) return {v.d1, v.d2};
    return {ScalarOf(v), 0.0};
}

// The pixels of the destination and its sources, every plane one after another, n per plane.
template <class P, class Work, class... Sources>
int OnPixels(OZO_Image& destination, Work&& work, const Sources*... sources) {
    using T = typename P::element_type;
    // The count comes from the destination alone and is used for every source too, so the work
    // relies on the sources having the same size.
    const int64_t n = destination.PixelCount();
    return RunSlotBody(
        destination, ST_NO_MEMORY_OBJECT,
        [&](const PinnedImages& pins) {
            return [&]<int... I>(std::integer_sequence<int, I...>) {
                // The work may return nothing, as most bodies here do, or a status of its own, as
                // Power does. StatusOfCall lets both forms pass through the same path.
                return StatusOfCall([&] { return work(n, pins.Pixels<T>(0), static_cast<const T*>(pins.Pixels<T>(I + 1))...); });
            }(std::make_integer_sequence<int, sizeof...(Sources)>{});
        },
        sources...);
}

// A colour image's planes each with their own byte.
template <class Kernel>
void EachColourPlane(int64_t n, const uint8_t* in, uint8_t* out, const ByteTriple& bytes, Kernel&& kernel) {
    // Plane p starts at p * n, so with n = 100 the planes begin at 0, 100 and 200. The bytes must
    // be in the order of the planes, which is why callers pass ToBgrBytes. The kernel gets no
    // length and must capture n itself.
    for (int p = 0; p < 3; ++p) kernel(in + p * n, bytes[size_t(p)], out + p * n);
}

template <class T>
T ValueAsUnsigned(const PixelValue& v) {
    // Arithmetic clamps the value to the pixel type, while the logic operations keep its low bits.
    // A value outside the type's range therefore acts differently in AddValue and in AndValue.
    return ClampToUnsigned<T>(ScalarOf(v));
}

// Op chooses the kernel and Slot the dispatch entry. On 8-bit grey a value of 261 acts as 5,
// because 261 = 256 + 5 and only the low byte stays, and -1 acts as 255, with all bits set.
template <LogicOp Op, class Slot>
int LogicWithValue(OZO_IntImage& destination, const OZO_Image* source, const PixelValue& value) {
    return DispatchSlot<Slot>(destination, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnPixels<P>(
            destination,
            [&](int64_t n, T* out, const T* in) {
                // Each colour plane is combined with its own byte. Other types have a single
                // number for the whole plane.
                if constexpr (IsColour<P>) {
                    EachColourPlane(n, in, out, value.ToBgrBytes(),
                                    [&](const uint8_t* i, uint8_t v, uint8_t* o) { LogicValueKernel<Op>(i, v, o, n); });
                } else {
                    // Two's-complement bits of the truncated value; those above the type drop out.
                    LogicValueKernel<Op>(in, LowBits<T>(TruncateOrZero(ScalarOf(value))), out, n);
                }
            },
            source);
    });
}

template <LogicOp Op, class Slot>
int LogicOfImages(OZO_IntImage& destination, const OZO_Image* first, const OZO_Image* second) {
    return DispatchSlot<Slot>(destination, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        // No value differs between planes here, so all planes are handled as one run of n *
        // P::planes elements.
        return OnPixels<P>(
            destination, [&](int64_t n, T* out, const T* a, const T* b) { LogicImagesKernel<Op>(a, b, out, n * P::planes); },
            first, second);
    });
}

}  // namespace

int OZO_Image::Power(const OZO_Image* source, double exponent) {
    return DispatchSlot<slot::Power>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnPixels<P>(
            *this,
            [&](int64_t n, T* out, const T* in) -> int {
                // One pow per element is worth a split; each element is computed alone, so any split
                // gives the same pixels.
                if constexpr (IsComplex<P>) {
                    // The split is over pixels, and each part takes its real elements from the
                    // first plane and its imaginary ones n further on. With n = 40000, a part
                    // starting at pixel 16384 reads from elements 16384 and 56384.
                    ozo::ParallelRowsShared(n, kPowerBlock, [&](int64_t first, int64_t last) {
                        ComplexPowerKernel(in + first, in + n + first, exponent, out + first, out + n + first, last - first,
                                           [](double re, double im) { return CCartBase(re, im).Magnitude(); });
                    });
                } else if constexpr (P::floating) {
                    // The pixels before the first negative one are written, the rest left.
                    int64_t negative = 0;
                    while (negative < n && !(in[negative] < 0)) ++negative;
                    // The scan for the first negative pixel is done before the split, so the
                    // written part does not depend on the threads. NaN and -0 are not below 0 and
                    // do not stop it. For pixels 4, 9, -1, 16 negative is 2: the first two are
                    // written and the last two left.
                    ozo::ParallelRowsShared(negative, kPowerBlock, [&](int64_t first, int64_t last) {
                        PowerFloatingKernel(in + first, exponent, out + first, last - first);
                    });
                    // Reported only after the leading pixels are written, so a failed call can
                    // leave the destination partly changed. Any negative pixel is refused, even
                    // when the exponent is a whole number such as 2.
                    if (negative < n) return ST_NEGATIVE_TO_POWER;
                } else {
                    // The exponent is the same for every plane, so the split runs over all
                    // elements and a part may cross from one plane into the next.
                    ozo::ParallelRowsShared(n * P::planes, kPowerBlock, [&](int64_t first, int64_t last) {
                        PowerUnsignedKernel(in + first, exponent, out + first, last - first);
                    });
                }
                return 0;
            },
            source);
    });
}

int OZO_Image::Invert(const OZO_Image* source) {
    return DispatchSlot<slot::Invert>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnPixels<P>(
            *this,
            [&](int64_t n, T* out, const T* in) {
                // Tested first, because these types would otherwise fall through to the general
                // complement at the end. The cast relies on the dispatch having chosen P from this
                // image, so that P::code names its real class.
                if constexpr (P::binary || P::code == IMG_GREY8) {
                    static_cast<ImageClassOf<P::code>&>(*this).ComplementBuffer(in, out, n);
                } else if constexpr (IsColour<P>) {
                    for (int p = 0; p < 3; ++p) static_cast<OZO_Image3&>(*this).ComplementPlane(in + p * n, out + p * n, n);
                } else if constexpr (P::floating) {
                    // Floating pixels have no highest value to complement against, so inversion
                    // changes their sign: 2.5 becomes -2.5. The count spans all planes.
                    NegateKernel(in, out, n * P::planes);
                } else {
                    ComplementKernel(in, out, n);
                }
            },
            source);
    });
}

int OZO_Image::AddValue(const OZO_Image* source, const PixelValue& value) {
    return DispatchSlot<slot::AddValue>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnPixels<P>(
            *this,
            [&](int64_t n, T* out, const T* in) {
                // A colour image takes the value as three bytes whatever its kind, so a fraction
                // in a plain number does not reach the sum. MultiplyByValue differs in this.
                if constexpr (IsColour<P>) {
                    EachColourPlane(n, in, out, value.ToBgrBytes(),
                                    [&](const uint8_t* i, uint8_t v, uint8_t* o) { AddSaturatingKernel(i, v, o, n); });
                } else if constexpr (IsComplex<P>) {
                    // Complex addition works on each part alone, so two real passes do it: the
                    // real part over the first n elements, the imaginary part over the next n.
                    const CCartBase v = ComplexOf(value);
                    AddValueKernel(in, v.re, out, n);
                    AddValueKernel(in + n, v.im, out + n, n);
                } else if constexpr (P::floating) {
                    AddValueKernel(in, StoreTruncated<T>(ScalarOf(value)), out, n);
                } else {
                    AddSaturatingKernel(in, ValueAsUnsigned<T>(value), out, n);
                }
            },
            source);
    });
}

int OZO_Image::SubtractValue(const OZO_Image* source, const PixelValue& value) {
    return DispatchSlot<slot::SubtractValue>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnPixels<P>(
            *this,
            [&](int64_t n, T* out, const T* in) {
                // The maximum empties the plane and 0 copies it, without a pass over the elements.
                auto subtract = [n](const auto* i, auto v, auto* o) {
                    using U = std::remove_cv_t<std::remove_pointer_t<decltype(o)>>;
                    // No pixel exceeds the type's maximum, so subtracting it with saturation gives
                    // 0 everywhere. U comes from the output pointer, which lets the same lambda
                    // serve colour bytes and wider grey types.
                    if (v == std::numeric_limits<U>::max()) FillElements(o, n, U(0));
                    else if (v == 0) CopyElements(i, o, n);
                    else SubtractSaturatingKernel(i, U(v), o, n);
                };
                if constexpr (IsColour<P>) {
                    // The shortcuts are decided plane by plane. With bytes 255, 0 and 10 the first
                    // plane is zeroed, the second copied, and only the third goes through the
                    // subtraction.
                    EachColourPlane(n, in, out, value.ToBgrBytes(), subtract);
                } else if constexpr (IsComplex<P>) {
                    const CCartBase v = ComplexOf(value);
                    // Subtraction is done as the addition of the negated parts, so it shares its
                    // kernel with AddValue.
                    AddValueKernel(in, -v.re, out, n);
                    AddValueKernel(in + n, -v.im, out + n, n);
                } else if constexpr (P::floating) {
                    // The value is brought to the pixel type first and negated afterwards, so
                    // AddValue and SubtractValue use the same magnitude for the same value.
                    AddValueKernel(in, T(-StoreTruncated<T>(ScalarOf(value))), out, n);
                } else {
                    subtract(in, ValueAsUnsigned<T>(value), out);
                }
            },
            source);
    });
}

int OZO_Image::MultiplyByValue(const OZO_Image* source, const PixelValue& value) {
    return DispatchSlot<slot::MultiplyByValue>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnPixels<P>(
            *this,
            [&](int64_t n, T* out, const T* in) {
                if constexpr (IsColour<P>) {
                    // An RGB value has a factor for each plane. Any other kind is one factor for
                    // all 3 * n bytes and stays a double, so 0.5 halves the image, where a
                    // conversion to bytes would have lost the fraction.
                    if (value.kind == VALUE_RGB) {
                        EachColourPlane(n, in, out, value.ToBgrBytes(),
                                        [&](const uint8_t* i, uint8_t v, uint8_t* o) { MultiplyByValueKernel(i, double(v), o, n); });
                    } else {
                        MultiplyByValueKernel(in, ScalarOf(value), out, 3 * n);
                    }
                } else if constexpr (IsComplex<P>) {
                    const CCartBase v = ComplexOf(value);
                    // Each part of the product needs both parts of the pixel, so both planes go
                    // into one call. For example, (1 + 2i)(3 + 4i) = -5 + 10i. A real value has
                    // v.im = 0 and scales both planes alike.
                    ComplexMultiplyByValueKernel(in, in + n, v.re, v.im, out, out + n, n);
                } else {
                    // Not brought to the pixel type: the product wraps on integral types.
                    MultiplyByValueKernel(in, ScalarOf(value), out, n);
                }
            },
            source);
    });
}

int OZO_Image::DivideByValue(const OZO_Image* source, const PixelValue& value) {
    return DispatchSlot<slot::DivideByValue>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnPixels<P>(
            *this,
            [&](int64_t n, T* out, const T* in) {
                // The result of dividing by zero. For float and double this is the largest finite
                // number, not infinity.
                constexpr T highest = std::numeric_limits<T>::max();
                if constexpr (IsColour<P>) {
                    const ByteTriple bytes = value.ToBgrBytes();
                    const double s = ScalarOf(value);
                    for (int p = 0; p < 3; ++p) {
                        // The zero test is made for each plane: an RGB value with components 2, 0
                        // and 4 fills one plane with 255 and divides the other two. Other kinds
                        // use the undivided double s, so a divisor of 0.5 keeps its fraction.
                        const double divisor = value.kind == VALUE_RGB ? double(bytes[size_t(p)]) : s;
                        if (divisor == 0.0) FillElements(out + p * n, n, highest);
                        else DivideByValueKernel(in + p * n, divisor, out + p * n, n);
                    }
                } else if constexpr (IsComplex<P>) {
                    const CCartBase v = ComplexOf(value);
                    // The flag false means pixel over value; DivideValueByImage passes true for
                    // the reverse. Zero is not tested here as in the other branches: the kernel
                    // receives the two infinity markers instead.
                    ComplexDivideKernel(in, in + n, v.re, v.im, false, PLUS_INFINITY_MARKER, MINUS_INFINITY_MARKER, out,
                                        out + n, n);
                } else if constexpr (P::floating) {
                    const T s = StoreTruncated<T>(ScalarOf(value));
                    // The test follows the conversion to T, so it judges the divisor that the pass
                    // really uses.
                    if (s == 0) FillElements(out, n, highest);
                    else DivideByValueKernel(in, double(s), out, n);
                } else {
                    // The divisor becomes an integer of the pixel type before the division, so 2.5
                    // cannot act as 2.5 here, although MultiplyByValue would keep it as a factor.
                    const T v = ValueAsUnsigned<T>(value);
                    if (v == 0) FillElements(out, n, highest);
                    else DivideUnsignedByValueKernel(in, v, out, n);
                }
            },
            source);
    });
}

int OZO_Image::DivideValueByImage(const PixelValue& value, const OZO_Image* source) {
    return DispatchSlot<slot::DivideValueByImage>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnPixels<P>(
            *this,
            [&](int64_t n, T* out, const T* in) {
                // The divisor now changes from pixel to pixel, so no single test for zero can be
                // made ahead of the pass as in DivideByValue, and zero pixels are the kernels'
                // concern. Colour uses the value's bytes for every kind, not only for RGB.
                if constexpr (IsColour<P>) {
                    EachColourPlane(n, in, out, value.ToBgrBytes(),
                                    [&](const uint8_t* i, uint8_t v, uint8_t* o) { DivideValueByKernel(i, double(v), o, n); });
                } else if constexpr (IsComplex<P>) {
                    const CCartBase v = ComplexOf(value);
                    ComplexDivideKernel(in, in + n, v.re, v.im, true, PLUS_INFINITY_MARKER, MINUS_INFINITY_MARKER, out,
                                        out + n, n);
                } else if constexpr (P::floating) {
                    // The value goes through the pixel type before it is widened to double, so the
                    // numerator has only the precision that a pixel could hold.
                    DivideValueByKernel(in, double(StoreTruncated<T>(ScalarOf(value))), out, n);
                } else {
                    DivideValueByKernel(in, double(ValueAsUnsigned<T>(value)), out, n);
                }
            },
            source);
    });
}

namespace {

// Max is fixed at compile time, so one body serves both operations. Slot must belong to the same
// operation, since the dispatch goes by it alone.
template <bool Max, class Slot>
int ExtremeWithValue(OZO_Image& destination, const OZO_Image* source, const PixelValue& value) {
    return DispatchSlot<Slot>(destination, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnPixels<P>(
            destination,
            [&](int64_t n, T* out, const T* in) {
                // Generic in its parameters, so it fits both the byte kernel that EachColourPlane
                // expects and a single plane of any other real type.
                auto extreme = [n](const auto* i, auto v, auto* o) {
                    if constexpr (Max) MaxWithValueKernel(i, v, o, n);
                    else MinWithValueKernel(i, v, o, n);
                };
                if constexpr (IsColour<P>) {
                    EachColourPlane(n, in, out, value.ToBgrBytes(), extreme);
                } else if constexpr (IsComplex<P>) {
                    const CCartBase v = ComplexOf(value);
                    // Both planes and both parts of the value go into one call, unlike the
                    // addition, which treats the parts separately.
                    ComplexExtremeWithValueKernel<Max>(in, in + n, v.re, v.im, out, out + n, n);
                } else if constexpr (P::floating) {
                    extreme(in, StoreTruncated<T>(ScalarOf(value)), out);
                } else {
                    extreme(in, ValueAsUnsigned<T>(value), out);
                }
            },
            source);
    });
}

}  // namespace

int OZO_Image::MaxWithValue(const OZO_Image* source, const PixelValue& value) {
    return ExtremeWithValue<true, slot::MaxWithValue>(*this, source, value);
}

int OZO_Image::MinWithValue(const OZO_Image* source, const PixelValue& value) {
    return ExtremeWithValue<false, slot::MinWithValue>(*this, source, value);
}

// The operator and the slot are named separately on each of these lines and have to agree. For the
// bits of 12 and 10, And gives 8, Or 14 and Xor 6.
int OZO_IntImage::AndValue(const OZO_Image* source, const PixelValue& value) { return LogicWithValue<LogicOp::And, slot::AndValue>(*this, source, value); }
int OZO_IntImage::OrValue(const OZO_Image* source, const PixelValue& value) { return LogicWithValue<LogicOp::Or, slot::OrValue>(*this, source, value); }
// Applying the same value twice restores the source, because both calls reduce it to the same
// bits.
int OZO_IntImage::XorValue(const OZO_Image* source, const PixelValue& value) { return LogicWithValue<LogicOp::Xor, slot::XorValue>(*this, source, value); }
// The image forms take no value and read both sources at full width, so nothing is truncated or
// converted.
int OZO_IntImage::AndImages(const OZO_Image* first, const OZO_Image* second) { return LogicOfImages<LogicOp::And, slot::AndImages>(*this, first, second); }
int OZO_IntImage::OrImages(const OZO_Image* first, const OZO_Image* second) { return LogicOfImages<LogicOp::Or, slot::OrImages>(*this, first, second); }
int OZO_IntImage::XorImages(const OZO_Image* first, const OZO_Image* second) { return LogicOfImages<LogicOp::Xor, slot::XorImages>(*this, first, second); }

}  // namespace OZOengine
