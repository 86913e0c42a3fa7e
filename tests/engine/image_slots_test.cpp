// Every operation of the image interface answers the default its row of the slot table gives on
// every image type that the row lists no body for, and leaves the destination's pixels untouched.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

std::string Show(int v) { return std::to_string(v); }
std::string Show(unsigned v) { return std::to_string(v); }
// %g keeps six significant digits, so 1234567.0 shows as 1.23457e+06; answers are compared in that
// text form.
std::string Show(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
std::string Show(bool v) { return v ? "true" : "false"; }
// The address itself is dropped: two answers match when both are null or both are not.
std::string Show(const void* p) { return p ? "pointer" : "null"; }
std::string Show(const std::string& s) { return "\"" + s + "\""; }
// The kind is part of the text, so equal numbers held under different kinds do not match.
std::string Show(const PixelValue& v) {
    if (v.IsUnset()) return "unset";
    return "kind " + std::to_string(v.kind) + ": " + v.ToText(7);
}
std::string Show(const HistogramRef& h) { return h ? "pointer" : "null"; }
std::string Show(const IntRect& r) {
    return "rect(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}
// The extents are compared with those of a default-constructed record, not with zero, so the check
// follows whatever start values the record gives them.
std::string Show(const ObjectRecord& r) {
    const ObjectRecord empty;
    const bool isEmpty = r.area == 0 && r.boundary == 0 && r.minX == empty.minX && r.maxX == empty.maxX &&
                         r.minY == empty.minY && r.maxY == empty.maxY && !r.shapeDone;
    return isEmpty ? "empty record" : "record";
}

// A void call cannot be passed to Show, so the branch is chosen at compile time and "void" stands
// for "returned without a value".
template <class Call>
std::string Result(Call call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return "void";
    } else {
        return Show(call());
    }
}

// Stands in for a two-dimensional histogram table that no default body reads.
OZO_2dHist1& Hist2d() {
    alignas(64) static unsigned char storage[64];
    return *reinterpret_cast<OZO_2dHist1*>(storage);
}

// An argument that no default body reads: null pointers, zeros, an unset value.
template <class A>
A ArgumentFor() {
    using Bare = std::remove_cvref_t<A>;
    // A may be a reference, so these two branches hand out static objects that outlive the return;
    // other types are value-initialised, which gives null pointers and zeros.
    if constexpr (std::is_same_v<Bare, OZO_2dHist1>) return Hist2d();
    else if constexpr (std::is_same_v<Bare, PixelValue>) {
        static const PixelValue unset;
        return unset;
    } else return Bare{};
}

// C, R and A are deduced from the member pointer. The cast yields null when the image does not
// derive from C, and nullopt keeps that apart from a real answer such as "void". Calling through a
// pointer to a virtual member still dispatches on the image's actual class.
template <class C, class R, class... A>
std::optional<std::string> CallWithArguments(OZO_Image* image, R (C::*slot)(A...)) {
    auto* typed = dynamic_cast<C*>(image);
    if (!typed) return std::nullopt;
    return Result([&] { return (typed->*slot)(ArgumentFor<A>()...); });
}

// Pointers to const members have a different type and do not match the overload above.
template <class C, class R, class... A>
std::optional<std::string> CallWithArguments(OZO_Image* image, R (C::*slot)(A...) const) {
    const auto* typed = dynamic_cast<const C*>(image);
    if (!typed) return std::nullopt;
    return Result([&] { return (typed->*slot)(ArgumentFor<A>()...); });
}

struct SlotRow {
    const char* name;
    const char* declarer;
    SlotVia via;
    TypeSet types;
    std::string expected;
    // Calls the operation on an image; no value when the image's class does not declare it.
    std::optional<std::string> (*call)(OZO_Image*);
};

// Every row of the slot table, with the answer its default body gives.
#define OZO_SLOT_ROW(Cls, Attr, Ret, Name, Params, Qual, Dflt, Via, Types)                              \
    SlotRow{#Name, #Cls, slot::Name::via, slot::Name::types, Result([] { return slot::Name::DefaultAnswer(); }), \
            [](OZO_Image* image) { return CallWithArguments(image, &Cls::Name); }},
// Each expected text is computed once, while this table is initialised and without an image; the
// captureless lambdas convert to the plain function pointer in SlotRow.
const SlotRow kSlots[] = {OZO_SLOT_TABLE(OZO_SLOT_ROW)};
#undef OZO_SLOT_ROW

std::vector<uint8_t> Snapshot(const OZO_Image& image) { return ozotest::ElementsOf<uint8_t>(image); }

}  // namespace

TEST(ImageSlots, EveryOperationAnswersItsDefaultOnEveryType) {
    for (int type = 1; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(5, 3, type));
        ASSERT_TRUE(image) << type;
        // Neighbouring bytes differ: the pattern runs 1, 8, 15 and wraps at byte 37, where 260 is
        // stored as 4. Overwriting the pixels with one constant would therefore show.
        for (int64_t i = 0; i < image->store->byteSize; ++i) image->store->buffer[i] = uint8_t(i * 7 + 1);
        const std::vector<uint8_t> before = Snapshot(*image);
        for (const SlotRow& row : kSlots) {
            // Common bodies compute their answers; listed types have bodies their families test.
            if (row.via == SlotVia::BODY || HasType(row.types, type)) continue;
            const std::optional<std::string> got = row.call(image.get());
            if (!got) continue;
            EXPECT_EQ(*got, row.expected) << row.declarer << "::" << row.name << " on type " << type;
            // The image and its snapshot are shared by all rows of a type, so once one row changes
            // pixels the later rows fail as well; the first row reported is the one to look at.
            EXPECT_EQ(Snapshot(*image), before) << row.name << " changed pixels of type " << type;
        }
    }
}

TEST(ImageSlots, LogicBelongsToTheIntegralTypesOnly) {
    for (int type = 1; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(2, 2, type));
        // Types 1 to 5 must derive from OZO_IntImage, and for 6 to 9 the cast must give null.
        EXPECT_EQ(dynamic_cast<OZO_IntImage*>(image.get()) != nullptr, type <= 5) << type;
    }
}

TEST(ImageSlots, DefaultsWithABodyOfTheirOwn) {
    for (int type = 1; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(4, 4, type));
        // The second image must differ in type: type 2 is paired with 3, every other type with 2.
        // Both are 4 x 4, so size cannot be the reason for the refusal.
        const int other = type == 2 ? 3 : 2;
        std::unique_ptr<OZO_Image> otherType(CreateImageOfType(4, 4, other));
        EXPECT_EQ(image->ResampleFrom(otherType.get()), ST_TYPE_DIFFERS) << type;
        EXPECT_EQ(image->ResampleFrom(nullptr), ST_NO_SOURCE) << type;
        if (type >= IMG_FLOAT) {
            EXPECT_EQ(image->LabelHistogramRuns(), -1) << type;
        }
        // The binary mask has a body of its own (tests/engine/geometry_slots_test.cpp).
        if (type != IMG_BINARY) {
            EXPECT_EQ(Show(image->LargestRectInMask()), "rect(0,0,0,0)") << type;
        }
        EXPECT_EQ(Show(image->GetEmptyBlobRecord(0)), "empty record") << type;
        EXPECT_EQ(image->MultiplyImages(nullptr, nullptr), ST_NO_SOURCE) << type;
    }
    // With no pixels there is no value to pick at any fraction, so the marker comes back in d1
    // under the real kind.
    std::unique_ptr<OZO_Image> empty(CreateImageOfType(0, 0, IMG_DOUBLE));
    EXPECT_EQ(empty->GetValueAtFraction(0.5).d1, MINUS_INFINITY_MARKER);
    EXPECT_EQ(empty->GetValueAtFraction(0.5).kind, VALUE_REAL);
}

TEST(ImageSlots, BufferHelpersOfTheByteImages) {
    OZO_Image1 grey(2, 2);
    OZO_ImageB binary(2, 2);
    OZO_Image3 rgb(2, 2);
    const uint8_t in[4] = {0, 1, 200, 255};
    uint8_t out[4];
    grey.ComplementBuffer(in, out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 254, 55, 0}));
    binary.ComplementBuffer(in, out, 4);
    // Only the lowest bit flips: 200 becomes 201 and 255 becomes 254, where 1 - v stored in a byte
    // would give 57 and 2.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 0, 201, 254}));
    rgb.ComplementPlane(in, out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 254, 55, 0}));
    uint8_t bits[4] = {0, 1, 2, 3};
    // The buffer is changed in place and only the lowest bit survives: 2 gives 1 and 3 gives 0,
    // where a plain XOR with 1 would leave 3 and 2.
    binary.XorBufferWithBit(bits, 4, 1);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(binary.GetFormatCode(), 2);
    EXPECT_EQ(grey.ReservedCountQuery(), NOT_COUNTED);
}
