// Two-dimensional channel-pair histograms of colour images, the masks of one cell, the drawing of a
// table, and the segmentation of a colour image by a class table over a channel pair.
#include <cstdint>

#include "engine/core/image_memory.h"
#include "engine/images.h"
#include "engine/segmentation/hist2d_segment.h"
#include "engine/slot_body.h"
#include "engine/statistics/hist_2d.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace {

// Counts pairs of channel values of a colour image into two-dimensional tables, marks the pixels
// of one table cell, draws a table as an image and sorts pixels into classes by a lookup of two
// channels. Each public method enters through DispatchSlot under its own slot tag, makes its
// checks and then works on pinned planes. The HSI variants first convert to float planes and scale
// these to bytes, so the same byte kernels serve both colour models. Segmentation goes through
// PrepareSegmentation before ClassesIntoDestination, because the latter relies on the table's size
// and type and on the index array being ready.
constexpr int64_t kMaskChunk = int64_t(1) << 15;

// n elements of image memory, null when they cannot be had (the caller answers its own status).
template <class T>
ImageMemory<T> TryPlane(int64_t n) {
    // The sign is tested before the cast, which would turn a negative count into a huge one.
    // Dividing avoids overflow in the byte count: with a 32-bit size_t, 2^30 floats need 2^32
    // bytes, which would wrap to 0, but the limit SIZE_MAX / 4 is 2^30 - 1, so they are refused.
    if (n < 0 || uint64_t(n) > SIZE_MAX / sizeof(T)) return nullptr;
    return ImageMemory<T>(static_cast<T*>(TryAllocateImageMemory(size_t(n) * sizeof(T))));
}

// work(red, green, blue) under the colour image's pin; a failing pin is the answer.
template <class Work>
int WithColourPlanes(const OZO_BasicImage& image, Work&& work) {
    // The pin lives inside this lambda, so the plane pointers end with it and work must not keep
    // them.
    return RunKernel([&]() -> int {
        PinnedImages pin{&image};
        const uint8_t* red = pin.Pixels<const uint8_t>(0);
        const int64_t n = image.PixelCount();
        // The planes lie one after another, n bytes each: at 640 x 480, n is 307200, so green
        // starts at 307200 and blue at 614400. Nothing here checks the type; the image must
        // already be known to have three planes.
        return work(red, red + n, red + 2 * n);
    });
}

// mask[i] = 1 where first[i] == a and second[i] == b, else 0.
int MaskOfCell(const OZO_BasicImage& image, uint8_t* mask, int a, int b, int firstPlane, int secondPlane) {
    return WithColourPlanes(image, [&](const uint8_t* r, const uint8_t* g, const uint8_t* bl) {
        const uint8_t* planes[3] = {r, g, bl};
        // The plane numbers are not checked and must be 0 to 2; the three mask methods pass
        // constants.
        const uint8_t* first = planes[firstPlane];
        const uint8_t* second = planes[secondPlane];
        // The range counts pixels, not rows, so the chunk is 32768 pixels. Each pixel writes its
        // own mask byte only, so chunks need no locking.
        ozo::ParallelRows(image.PixelCount(), kMaskChunk, [&](int64_t lo, int64_t hi) {
            // The bytes are widened to int instead of narrowing a and b: a value such as 256 then
            // matches no pixel, where a cast to a byte would make it match 0.
            for (int64_t i = lo; i < hi; ++i) mask[i] = uint8_t(int(first[i]) == a && int(second[i]) == b);
        });
        return 0;
    });
}

// Checks of the segmentation slots, in order: the source (700, 702, 712 against the destination),
// then what the kernel reads beyond its planes: a colour source (3110) and a 256 x 256 integer class
// table (700, 706, 724, 734), so that no plane or table is read past its end.
int CheckSegmentation(const OZO_Image& destination, const OZO_Image* source, const OZO_Image* classTable) {
    // This has to come first, since the next line dereferences source.
    if (const int status = CheckSize(destination, source)) return status;
    if (source->TypeCode() != IMG_RGB24) return ST_RGB_ONLY;
    if (!classTable) return ST_NO_SOURCE;
    // Two byte values have 256 x 256 = 65536 combinations, and a table of this size has one entry
    // for each.
    if (classTable->width != 256) return ST_NO_OPERAND_WIDTH_256;
    if (classTable->height != 256) return ST_NO_OPERAND_HEIGHT_256;
    switch (classTable->TypeCode()) {
        case IMG_BINARY: case IMG_GREY8: case IMG_GREY16: case IMG_UINT32: return 0;
        default: return ST_HIST2D_WRONG_TYPE;
    }
}

// work(table) with the pinned class table read by its own element type.
template <class Work>
int WithClassTable(const OZO_Image& classTable, const uint8_t* pixels, Work&& work) {
    // Binary and 8-bit tables take the default branch and are read as bytes. That holds only for
    // the types CheckSegmentation admits, so a type added there needs its own case here unless its
    // elements are bytes.
    switch (classTable.TypeCode()) {
        case IMG_GREY16: return work(reinterpret_cast<const uint16_t*>(pixels));
        case IMG_UINT32: return work(reinterpret_cast<const uint32_t*>(pixels));
        default: return work(pixels);
    }
}

// The class kernel on three byte planes into the destination: ordinal bytes into an 8-bit (or
// binary) destination; for a colour destination ordinals into the index array, then the palette's
// colours (after hsiPalette converts an HSI palette) painted into its planes.
template <class P, class Convert>
int ClassesIntoDestination(OZO_Image& destination, const OZO_Image& classTable, const uint8_t* p1, const uint8_t* p2,
                           const uint8_t* p3, int selector, uint8_t* palette, int32_t* index, Convert&& hsiPalette) {
    const int64_t n = destination.PixelCount();
    return RunPinnedWork(
        destination, ST_NO_MEMORY_OBJECT,
        [&](const PinnedImages& pins) -> int {
            // The pin numbers follow the list at the end of this call: 0 is the destination, 1 the
            // class table. Reordering that list means renumbering here.
            uint8_t* out = pins.Pixels<uint8_t>(0);
            const int status = WithClassTable(classTable, pins.Pixels<const uint8_t>(1), [&](const auto* table) {
                // The choice is made at compile time from the destination type. For other types
                // index is null and is not touched.
                if constexpr (P::code == IMG_RGB24)
                    return SegmentByColourClasses(p1, p2, p3, table, n, selector, palette, index);
                else
                    return SegmentByColourClasses(p1, p2, p3, table, n, selector, palette, out);
            });
            // A failed kernel leaves before the palette is converted and before any colour is
            // painted.
            if (status) return status;
            // This must stand between the kernel, which takes the palette in the source planes'
            // colour model, and the expansion, which copies its entries as RGB. It runs for 8-bit
            // destinations too, so their palette is also converted.
            hsiPalette();
            if constexpr (P::code == IMG_RGB24) ExpandPaletteIndices(index, n, palette, out, out + n, out + 2 * n);
            return 0;
        },
        {&destination, &classTable});
}

// Both segmentations accept the full range, whichever planes they feed to the kernel; -1 and 6 are
// refused.
bool KnownSelector(int selector) { return selector >= 0 && selector <= 5; }

// The checks both segmentations make, then the index array an RGB destination needs.
template <class P>
int PrepareSegmentation(const OZO_Image& destination, const OZO_Image* source, const OZO_Image* classTable,
                        int selector, ImageMemory<int32_t>& index) {
    // All checks precede the allocation, so a refused call costs no memory.
    if (int s = CheckSegmentation(destination, source, classTable)) return s;
    if (!KnownSelector(selector)) return ST_NOT_FOR_TYPE;
    if constexpr (P::code == IMG_RGB24) {
        // Four bytes per pixel, 4,000,000 for a 1000 x 1000 image. Other destination types leave
        // index null and still succeed.
        index = TryPlane<int32_t>(destination.PixelCount());
        if (!index) return ST_NO_MEMORY_32BIT;
    }
    return 0;
}

}  // namespace

int OZO_BasicImage::Histogram2dOfChannels(OZO_2dHist1& table, int selector) {
    return DispatchSlot<slot::Histogram2dOfChannels>(*this, [&](auto) -> int {
        return WithColourPlanes(*this, [&](const uint8_t* r, const uint8_t* g, const uint8_t* b) {
            const int64_t n = PixelCount();
            switch (selector) {
                // The first plane named gives the first coordinate. Selector 2 puts blue before
                // green, the reverse of Histograms2dOfAllPairs: a pixel with green 10 and blue 200
                // is the pair (200, 10) here and (10, 200) there.
                case 0: Accumulate2dHistogram(table, r, g, n); break;
                case 1: Accumulate2dHistogram(table, r, b, n); break;
                case 2: Accumulate2dHistogram(table, b, g, n); break;
                // Any other selector adds nothing to the table and the answer is still 0, unlike
                // Histogram2dOfHsi, which returns a status.
                default: break;
            }
            return 0;
        });
    });
}

int OZO_BasicImage::Histogram2dOfHsi(OZO_2dHist1& table, int selector) {
    return DispatchSlot<slot::Histogram2dOfHsi>(*this, [&](auto) -> int {
        // Besides refusing early, this guarantees that the default branch of the switch below
        // means selector 5.
        if (selector < 3 || selector > 5) return ST_NOT_FOR_TYPE;
        const int64_t n = PixelCount();
        // Together with the two byte planes this takes 14 bytes per pixel. A partial failure leaks
        // nothing, as each holder frees its own plane on return.
        ImageMemory<float> hue = TryPlane<float>(n), saturation = TryPlane<float>(n), intensity = TryPlane<float>(n);
        if (!hue || !saturation || !intensity) return ST_NO_MEMORY_FLOATS;
        ImageMemory<uint8_t> first = TryPlane<uint8_t>(n), second = TryPlane<uint8_t>(n);
        if (!first || !second) return ST_NO_MEMORY_BYTES;
        // The source is pinned only for the conversion; scaling and counting use the local planes.
        if (int s = WithColourPlanes(*this, [&](const uint8_t* r, const uint8_t* g, const uint8_t* b) {
                RgbToHsi(r, g, b, n, hue.get(), saturation.get(), intensity.get());
                return 0;
            }))
            return s;
        switch (selector) {
            case 3:
                // Hue has its own range, kHueRange, while saturation and intensity are scaled with
                // 1.0f; mixing them up would misplace the bytes.
                ScaleFloatsToBytes(hue.get(), n, first.get(), kHueRange);
                ScaleFloatsToBytes(intensity.get(), n, second.get(), 1.0f);
                break;
            case 4:
                ScaleFloatsToBytes(hue.get(), n, first.get(), kHueRange);
                ScaleFloatsToBytes(saturation.get(), n, second.get(), 1.0f);
                break;
            default:
                ScaleFloatsToBytes(intensity.get(), n, first.get(), 1.0f);
                ScaleFloatsToBytes(saturation.get(), n, second.get(), 1.0f);
                break;
        }
        Accumulate2dHistogram(table, first.get(), second.get(), n);
        return 0;
    });
}

int OZO_BasicImage::Histograms2dOfAllPairs(OZO_2dHist1& redGreen, OZO_2dHist1& greenBlue, OZO_2dHist1& blueRed) {
    return DispatchSlot<slot::Histograms2dOfAllPairs>(*this, [&](auto) -> int {
        return WithColourPlanes(*this, [&](const uint8_t* r, const uint8_t* g, const uint8_t* b) {
            const int64_t n = PixelCount();
            // The pairs run in a cycle, in the same order as the mask methods, so cell (a, b) of a
            // table here corresponds to the mask of the same pair called with a and b.
            Accumulate2dHistogram(redGreen, r, g, n);
            Accumulate2dHistogram(greenBlue, g, b, n);
            Accumulate2dHistogram(blueRed, b, r, n);
            return 0;
        });
    });
}

// The mask must hold one byte per pixel, and every byte is written, zeros included.
int OZO_BasicImage::MaskRedGreenCell(uint8_t* mask, int a, int b) {
    return DispatchSlot<slot::MaskRedGreenCell>(*this, [&](auto) { return MaskOfCell(*this, mask, a, b, 0, 1); });
}

int OZO_BasicImage::MaskGreenBlueCell(uint8_t* mask, int a, int b) {
    return DispatchSlot<slot::MaskGreenBlueCell>(*this, [&](auto) { return MaskOfCell(*this, mask, a, b, 1, 2); });
}

int OZO_BasicImage::MaskBlueRedCell(uint8_t* mask, int a, int b) {
    // Planes 2 and 0 make a the blue value and b the red one: a = 200, b = 10 marks pixels with
    // blue 200 and red 10.
    return DispatchSlot<slot::MaskBlueRedCell>(*this, [&](auto) { return MaskOfCell(*this, mask, a, b, 2, 0); });
}

int OZO_Image::Render2dHistogram(const OZO_2dHist1& table) {
    return DispatchSlot<slot::Render2dHistogram>(*this, [&](auto type) -> int {
        using T = typename decltype(type)::element_type;
        // The size is settled before pinning: the image needs one pixel per table cell in both
        // directions.
        if (width != OZO_2dHist1::kSide) return ST_HISTOGRAM_WIDTH_NOT_256;
        if (height != OZO_2dHist1::kSide) return ST_HISTOGRAM_HEIGHT_NOT_256;
        return RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                Render2dHistogramPlane(table, PlaneOf<T>(*this, pins.Pixels<uint8_t>(0), 0));
                return 0;
            },
            {this});
    });
}

int OZO_Image::SegmentBy2dHistogramRGB(const OZO_Image* source, const OZO_Image* classTable, int selector,
                                       uint8_t* palette) {
    return DispatchSlot<slot::SegmentBy2dHistogramRGB>(*this, [&](auto type) -> int {
        using P = decltype(type);
        ImageMemory<int32_t> index;
        if (int s = PrepareSegmentation<P>(*this, source, classTable, selector, index)) return s;
        const int64_t n = PixelCount();
        return RunKernel([&]() -> int {
            // The source stays pinned while ClassesIntoDestination pins the other two images,
            // because the kernel reads these planes directly. Using the destination's n for them
            // relies on the size check in PrepareSegmentation.
            PinnedImages pin{source};
            const uint8_t* r = pin.Pixels<const uint8_t>(0);
            return ClassesIntoDestination<P>(*this, *classTable, r, r + n, r + 2 * n, selector, palette, index.get(),
                                             [] {});
        });
    });
}

int OZO_Image::SegmentBy2dHistogramHSI(const OZO_Image* source, const OZO_Image* classTable, int selector,
                                       uint8_t* palette, int paletteCount) {
    return DispatchSlot<slot::SegmentBy2dHistogramHSI>(*this, [&](auto type) -> int {
        using P = decltype(type);
        ImageMemory<int32_t> index;
        if (int s = PrepareSegmentation<P>(*this, source, classTable, selector, index)) return s;
        const int64_t n = PixelCount();
        // Work planes are owned here, so every path frees them; the float planes go as soon as
        // they are scaled.
        ImageMemory<uint8_t> hsi[3];
        {
            // The inner block limits the peak: for 1,000,000 pixels it holds 12 MB of floats and 3
            // MB of bytes, and only the 3 MB remain when the kernel starts.
            ImageMemory<float> floats[3];
            for (auto& plane : floats)
                if (!(plane = TryPlane<float>(n))) return ST_NO_MEMORY_OBJECT;
            if (int s = WithColourPlanes(*source, [&](const uint8_t* r, const uint8_t* g, const uint8_t* b) {
                    RgbToHsi(r, g, b, n, floats[0].get(), floats[1].get(), floats[2].get());
                    return 0;
                }))
                return s;
            for (auto& plane : hsi)
                if (!(plane = TryPlane<uint8_t>(n))) return ST_NO_MEMORY_BYTES;
            // The order hue, saturation, intensity is fixed by the RgbToHsi call and passed on to
            // the kernel, whose selector picks among the three planes.
            ScaleFloatsToBytes(floats[0].get(), n, hsi[0].get(), kHueRange);
            ScaleFloatsToBytes(floats[1].get(), n, hsi[1].get(), 1.0f);
            ScaleFloatsToBytes(floats[2].get(), n, hsi[2].get(), 1.0f);
        }
        // No source pin is needed here, since the kernel reads the scaled copies.
        return RunKernel([&] {
            return ClassesIntoDestination<P>(*this, *classTable, hsi[0].get(), hsi[1].get(), hsi[2].get(), selector,
                                             palette, index.get(), [&] { HsiPixelToRgb(palette, paletteCount); });
        });
    });
}

}  // namespace OZOengine
