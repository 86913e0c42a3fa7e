#pragma once
// One-source image operations whose destination's pixel type is fixed by the class: the type
// conversions, the automatic thresholds and the mask makers, and the catalogue's TYPED rows built on
// these.
#include "engine/basic_image.h"
#include "engine/core/pixel_format.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/unit_operations.h"

// Appends destination 1: an image of source 1's size and original size in the pixel type, with its
// display, the recorded id and frame; not named. Throws 700 without a source, 900 when source 1 is
// no image operand with an image, 95 when the image cannot be made.
void AppendTypedDestination(OZO_Oper& op, int typeCode);

class OZO_iconvrtOp : public OZO_iunitOp {
public:
    using OZO_iunitOp::OZO_iunitOp;

protected:
    // The standard execution whose call lets source 1 pick the conversion into destination 1 by the
    // pair of types (744 for a pair without one).
    int RunConversion();
    using Extraction = int (OZOengine::OZO_BasicImage::*)(const OZOengine::OZO_Image* source);
    // Links, naming, the extraction into destination 1, then its display with the circular palette of
    // 768 entries or the grey palette of 256.
    int RunColourExtraction(Extraction extract, bool circular);
};

// Conversions to one pixel type; each is also the operation of its own code.
#define OZO_CONVERSION_BASE(name, ownCode, typeCode)                                          \
    class name : public OZO_iconvrtOp {                                                       \
    public:                                                                                   \
        explicit name(int code = ownCode) : OZO_iconvrtOp(code) {}                            \
        void CreateDestinations() override { AppendTypedDestination(*this, typeCode); }        \
        int Execute() override { return RunConversion(); }                                    \
    };
OZO_CONVERSION_BASE(OZO_iunit128bOp, operation_code::OZO_iunit128bOp, OZOengine::IMG_COMPLEX)
OZO_CONVERSION_BASE(OZO_iunit8bOp, operation_code::OZO_iunit8bOp, OZOengine::IMG_GREY8)
OZO_CONVERSION_BASE(OZO_iunit16bOp, operation_code::OZO_iunit16bOp, OZOengine::IMG_GREY16)
OZO_CONVERSION_BASE(OZO_iunit32bOp, operation_code::OZO_iunit32bOp, OZOengine::IMG_UINT32)
OZO_CONVERSION_BASE(OZO_iunitFltOp, operation_code::OZO_iunitFltOp, OZOengine::IMG_FLOAT)
OZO_CONVERSION_BASE(OZO_iunit64bOp, operation_code::OZO_iunit64bOp, OZOengine::IMG_DOUBLE)
OZO_CONVERSION_BASE(OZO_i1to24bOp, operation_code::OZO_i1to24bOp, OZOengine::IMG_RGB24)
#undef OZO_CONVERSION_BASE

// 8-bit to RGB in the colours the source shows when it carries a file's or a clustering's palette,
// else grey.
class OZO_i8to24bOp : public OZO_iconvrtOp {
public:
    OZO_i8to24bOp() : OZO_iconvrtOp(operation_code::OZO_i8to24bOp) {}
    void CreateDestinations() override { AppendTypedDestination(*this, OZOengine::IMG_RGB24); }
    int Execute() override;
};

// Hue, saturation and intensity of an RGB image, shown with their own palettes.
#define OZO_COLOUR_EXTRACTION(name, ownCode, extract, circular)                                    \
    class name : public OZO_iunitFltOp {                                                           \
    public:                                                                                        \
        name() : OZO_iunitFltOp(ownCode) {}                                                        \
        int Execute() override { return RunColourExtraction(&OZOengine::OZO_BasicImage::extract, circular); } \
    };
OZO_COLOUR_EXTRACTION(OZO_i24toHueOp, 85, ExtractHue, true)
OZO_COLOUR_EXTRACTION(OZO_i24toSatOp, 86, ExtractSaturation, false)
OZO_COLOUR_EXTRACTION(OZO_i24toItsOp, 87, ExtractIntensity, false)
#undef OZO_COLOUR_EXTRACTION

// Automatic thresholds: a binary destination, named when executed.
class OZO_iuthrOp : public OZO_iunitOp {
public:
    using OZO_iunitOp::OZO_iunitOp;
    void CreateDestinations() override { AppendTypedDestination(*this, OZOengine::IMG_BINARY); }
};

// Mask makers: a binary destination, named at once.
class OZO_iunitMskOp : public OZO_iunitOp {
public:
    using OZO_iunitOp::OZO_iunitOp;
    void CreateDestinations() override {
        AppendTypedDestination(*this, OZOengine::IMG_BINARY);
        NameDestination();
    }
};

// The TYPED rows: a destination of the type its base creates, filled by the row's engine call.
#define OZO_ROW_CLASS_TYPED(code, cls, base, cursors) \
    class cls : public base {                         \
    public:                                           \
        cls() : base(code) {}                         \
        int Execute() override;                       \
    };
#include "operations/row_classes.inc"
