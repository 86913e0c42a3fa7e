// Pixel access, information texts, comparison and the planes of the colour and complex images:
// one body per slot for every type its row lists.
#include "engine/images.h"
#include "engine/pixel_access.h"

namespace OZOengine {

namespace {

// Plane p of the store's buffer as elements of T, or null when the store has no such plane. The
// store's buffer is not const: the const forms only keep a const image from writing through it.
template <class T>
T* StorePlane(const OZO_BasicImage& image, int p) {
    const PixelStore& store = *image.store;
    // Swapping out nulls the buffer, so this also answers null for an image whose pixels lie only
    // in the swap file; a caller that needs them pins first.
    if (store.channels <= p || !store.buffer) return nullptr;
    // The cast comes before the addition, so the offset counts elements, not bytes: with 12 pixels
    // of double, plane 1 starts 12 elements or 96 bytes in.
    return reinterpret_cast<T*>(store.buffer) + int64_t(p) * image.PixelCount();
}

}  // namespace

// The macro takes no pin itself, so the pointer lasts only while the caller holds one: an unpinned
// store may be swapped out and its buffer freed. The spelled-out return type turns the T* into a
// const pointer for the const forms.
#define OZO_PLANE_SLOT(Name, Ret, Qual, T, p)                                                      \
    Ret OZO_BasicImage::Name() Qual {                                                              \
        return DispatchSlot<slot::Name>(*this, [&](auto) -> Ret { return StorePlane<T>(*this, p); }); \
    }
OZO_PLANE_SLOT(GetRedPlane, uint8_t*, , uint8_t, 0)
OZO_PLANE_SLOT(GetRedPlaneConst, const uint8_t*, const, uint8_t, 0)
OZO_PLANE_SLOT(GetGreenPlane, uint8_t*, , uint8_t, 1)
OZO_PLANE_SLOT(GetGreenPlaneConst, const uint8_t*, const, uint8_t, 1)
OZO_PLANE_SLOT(GetBluePlane, uint8_t*, , uint8_t, 2)
OZO_PLANE_SLOT(GetBluePlaneConst, const uint8_t*, const, uint8_t, 2)
OZO_PLANE_SLOT(GetRealPlane, double*, , double, 0)
OZO_PLANE_SLOT(GetRealPlaneConst, const double*, const, double, 0)
OZO_PLANE_SLOT(GetImaginaryPlane, double*, , double, 1)
OZO_PLANE_SLOT(GetImaginaryPlaneConst, const double*, const, double, 1)
#undef OZO_PLANE_SLOT

PixelValue OZO_BasicImage::GetPixelValue(int x, int y) const {
    return DispatchSlot<slot::GetPixelValue>(*this, [&](auto type) {
        using P = decltype(type);
        // A grey position outside the image answers 0, the same as a black pixel. A binary byte of
        // 255 reads as 1.
        if constexpr (P::visit == PlaneVisit::EachPlane) return RgbPixelValue(*this, x, y);
        else if constexpr (P::visit == PlaneVisit::ComplexPair) return ComplexPixelValue(*this, x, y);
        else return GreyPixelValue<typename P::element_type, P::binary>(*this, x, y);
    });
}

std::string OZO_BasicImage::GetPixelText(int x, int y) const {
    return DispatchSlot<slot::GetPixelText>(*this, [&](auto type) {
        using P = decltype(type);
        // Outside the image the grey text is empty, which tells it apart from a zero pixel, "
        // i=0".
        if constexpr (P::visit == PlaneVisit::EachPlane) return RgbPixelText(*this, x, y);
        else if constexpr (P::visit == PlaneVisit::ComplexPair) return ComplexPixelText(*this, x, y);
        else return GreyPixelText<typename P::element_type, P::binary>(*this, x, y);
    });
}

std::string OZO_BasicImage::GetInfoText() {
    // The text reads several cached items; they must describe the same pixels.
    auto hold = cache.Hold();
    return DispatchSlot<slot::GetInfoText>(*this, [&](auto type) {
        using P = decltype(type);
        // The casts are unchecked; they hold only because the dispatched type decides which class
        // the object has.
        if constexpr (P::binary) return BinaryInfoText(static_cast<OZO_Image&>(*this));
        else if constexpr (P::visit == PlaneVisit::EachPlane)
            return CommonInfoText(*this) + ChannelRangeText(static_cast<OZO_Image3&>(*this));
        else if constexpr (P::visit == PlaneVisit::ComplexPair) return ComplexInfoText(*this);
        else return CommonInfoText(*this);
    });
}

// The caller's buffer needs one byte per pixel for colour but one double for complex: 100 pixels
// take 100 or 800 bytes.
void OZO_BasicImage::ComputeLuminance(void* buffer) const {
    DispatchSlot<slot::ComputeLuminance>(*this, [&](auto type) {
        using P = decltype(type);
        // Pinned before the planes are looked up, since the pin may reload the pixels into a new
        // buffer.
        PinnedImages pin{this};
        // Colour (10, 20, 40) gives 70 / 3 = 23; complex (3, 4) gives 5.
        if constexpr (P::visit == PlaneVisit::EachPlane)
            GreyFromPlanes(StorePlane<const uint8_t>(*this, 0), StorePlane<const uint8_t>(*this, 1),
                           StorePlane<const uint8_t>(*this, 2), PixelCount(), static_cast<uint8_t*>(buffer));
        else
            ComplexMagnitude(static_cast<double*>(buffer), StorePlane<const double>(*this, 0),
                             StorePlane<const double>(*this, 1), PixelCount());
    });
}

void OZO_BasicImage::RefreshLuminanceCache() {
    DispatchSlot<slot::RefreshLuminanceCache>(*this, [&](auto type) {
        using P = decltype(type);
        auto hold = cache.Hold();
        // The plane is kept only once it is complete.
        void* plane = cache.derivedPlane;
        // An existing plane is overwritten in place, so its address stays the same.
        const bool fresh = plane == nullptr;
        // At least one element is allocated, even for an empty image. The plane is a uint8_t array
        // whatever it holds, and must be deleted as one.
        if (fresh) plane = new uint8_t[size_t(PixelCount() > 0 ? PixelCount() : 1) * sizeof(typename P::element_type)];
        try {
            ComputeLuminance(plane);
        } catch (...) {
            // A plane that was there before still belongs to the cache and is not freed here.
            if (fresh) delete[] static_cast<uint8_t*>(plane);
            throw;
        }
        cache.derivedPlane = plane;
    });
}

void OZO_BasicImage::ComputeArgument(double* buffer) const {
    DispatchSlot<slot::ComputeArgument>(*this, [&](auto) {
        PinnedImages pin{this};
        // Real goes before imaginary; exchanging them would compile and give wrong angles.
        OZOengine::ComplexArgument(StorePlane<const double>(*this, 0), StorePlane<const double>(*this, 1), buffer,
                                   PixelCount());
    });
}

// At (0, 0) the first two rows and columns of the block fall outside, so values[12], the centre,
// lands on the corner pixel.
void OZO_Image::SetBlock5x5(const double* values, const double* imaginaryValues, int x, int y) {
    DispatchSlot<slot::SetBlock5x5>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        // One set of values feeds all three planes, so a colour image receives a grey block. Only
        // complex images read imaginaryValues, and null there keeps the imaginary plane.
        if constexpr (P::visit == PlaneVisit::EachPlane) WriteBlock5x5<T, 3>(*this, {values, values, values}, x, y);
        else if constexpr (P::visit == PlaneVisit::ComplexPair) WriteBlock5x5<T, 2>(*this, {values, imaginaryValues}, x, y);
        else WriteBlock5x5<T, 1>(*this, {values}, x, y);
    });
}

bool OZO_Image::EqualsImage(const OZO_Image* other) const {
    return DispatchSlot<slot::EqualsImage>(*this, [&](auto type) {
        using P = decltype(type);
        // Integer elements compare as stored, so bytes 1 and 255 differ even where a binary image
        // reads both as 1. A floating-point image holding a NaN is unequal even to itself.
        return EqualPixels<typename P::element_type>(*this, other, P::planes);
    });
}

}  // namespace OZOengine
