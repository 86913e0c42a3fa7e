#pragma once
// The two-source operations (an image or a value as each source, one destination) and the
// conditionals (four sources). The bases carry the creation rules; the generic shapes of the
// catalogue (COMBINATIONS, IMAGE_AND_VALUE, IMAGE_AND_VALUE_STATISTIC, TWO_IMAGES, CONDITIONAL) take
// their engine call from the row; the members with behaviour of their own are classes here.
#include <vector>

#include "engine/core/pixel_value.h"
#include "engine/image.h"
#include "engine/int_image.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation.h"
#include "operations/unit_operations.h"

class OZO_ImgOpd;

// Two sources.
class OZO_binOp : public OZO_Oper {
public:
    explicit OZO_binOp(int code) : OZO_Oper(code) {}
    int ReadRecord(const RecordView& record) override { return ReadSourcesRecord(record, 2); }
    bool TakeRecordOf(const OZO_Oper& read) override { return TakeSourcesRecordOf(read); }
    void WriteRecord() override { WriteSourcesRecord(2); }
    void BuildLinks() override {
        if (descriptor.iconCount >= 2) BuildSourceLinks({-17, 16});
        else BuildSourceLinks({0, 0});
    }
    // Two images of another width, height or type code: 702, 712, 910. An image like the image source
    // (source 1 first), or a value for two values.
    void CreateDestinations() override;
    int Execute() override { return 0; }
    // A value result kept by Execute, stored in destination 1 on the thread that paints it.
    void Publish() override;
    // Source 1's name, "b", source 2's id, the operation's first letter, the destination's id.
    void NameDestination();

    // Which sources are images: source 1's bit (1) and source 2's (2).
    enum class Sources : int { kTwoValues = 0, kImageAndValue = 1, kValueAndImage = 2, kTwoImages = 3 };

    using ValuesCall = OZOengine::PixelValue (*)(const OZOengine::PixelValue& v1, const OZOengine::PixelValue& v2);
    using ImageValueCall = int (*)(OZOengine::OZO_Image& d, OZOengine::OZO_Image* a, const OZOengine::PixelValue& v2);
    using ValueImageCall = int (*)(OZOengine::OZO_Image& d, const OZOengine::PixelValue& v1, OZOengine::OZO_Image* b);
    using ImagesCall = int (*)(OZOengine::OZO_Image& d, OZOengine::OZO_Image* a, OZOengine::OZO_Image* b);
    using ParameterCall = int (*)(OZOengine::OZO_Image& d, OZOengine::OZO_Image* s, const OZOengine::PixelValue& v);
    using StatisticCall = OZOengine::PixelValue (*)(OZOengine::OZO_Image* s, const OZOengine::PixelValue& v);

protected:
    // Whether source k (1 or 2) is an image operand; throws 700 when it is missing.
    bool IsImage(int k) const;
    // The data image of source k; throws 700 when it has none.
    OZOengine::OZO_Image* SourceImage(int k) const;
    // The value of source k; throws 498 when it is neither an image nor a value operand.
    const OZOengine::PixelValue& SourceValue(int k) const;
    Sources Classify() const;
    // Both sources images: 700 when neither is, 1010 when one is not.
    void RequireTwoImages() const;
    // Destination makers; a refusal throws before anything is appended.
    void AddImageLike(const OZOengine::OZO_Image& like);
    // Sides outside 1..INT_MAX: 408. The original size is originalFrom's when there is one.
    void AddImageOfType(int64_t width, int64_t height, int typeCode, const OZOengine::OZO_Image* originalFrom);
    void AddValueDestination(const OZOengine::PixelValue& start);
    OZOengine::OZO_Image* DestinationImage() const;
    // Links, naming, then the engine call; returns its status (a thrown one too), else an image
    // destination's refreshed display, 0 for a value kept for Publish.
    int RunCombinations(ValuesCall values, ImageValueCall imageValue, ValueImageCall valueImage, ImagesCall images);
    // The image found among the sources and the other source's value (two images: 1000).
    int RunImageAndValue(ParameterCall call);
    int RunImageAndValueStatistic(StatisticCall call);
    // Both sources images, else 1010; a failure is thrown.
    int RunTwoImages(ImagesCall call);
    // The status of the display refresh after an engine status of 0.
    int Finish(int status);

private:
    OZOengine::PixelValue result_;
    bool hasResult_ = false;
};

#define OZO_BINARY_BASE(name, parent)                                                                  \
    class name : public parent {                                                                       \
    public:                                                                                            \
        using parent::parent;                                                                          \
        void CreateDestinations() override;                                                            \
    };
// Both images: width, height and bits per pixel agree, else 910; an image like the image source
// (source 1 first); no image: 900.
OZO_BINARY_BASE(OZO_ibinOp, OZO_binOp)
// Two images of another width or height: 910; an image like source 1 (like
// source 2 for a value and an image), a value for two values.
OZO_BINARY_BASE(OZO_bdifTOp, OZO_binOp)
// One image and one value (two images 1000, two values 1005); a real 0 value.
OZO_BINARY_BASE(OZO_vibinOp, OZO_binOp)
// One image and one value (two images 1000, two values 900); a binary image of the image's size.
OZO_BINARY_BASE(OZO_bThrImValOp, OZO_ibinOp)
// Two images (one 1010, none 900) of one type code (728), the kernel below half the image's width
// (2770) and height (2772); an image like source 1.
OZO_BINARY_BASE(OZO_bnhiOp, OZO_ibinOp)
// As OZO_bnhiOp without the type check.
OZO_BINARY_BASE(OZO_bdifiOp, OZO_ibinOp)
// An image and a binary mask of its size (701, 710, 3105); no image 900, a value then an image 1010;
// an image like source 1.
OZO_BINARY_BASE(OZO_binMskOp, OZO_ibinOp)
#undef OZO_BINARY_BASE

// The members with a creation rule or an Execute of their own.
#define OZO_BINARY_OWN(name, parent, ownCode)                                             \
    class name : public parent {                                                                       \
    public:                                                                                            \
        name() : parent(ownCode) { cursorIds = {FindOperationRow(ownCode)->cursors[0]}; }              \
        void CreateDestinations() override;                                                            \
        int Execute() override;                                                                        \
    };
OZO_BINARY_OWN(OZO_ithrEqOp, OZO_ibinOp, 31)
OZO_BINARY_OWN(OZO_ithrFCMOp, OZO_ibinOp, 63)
OZO_BINARY_OWN(OZO_iCrByMaskOp, OZO_ibinOp, 143)
OZO_BINARY_OWN(OZO_ithrTraceRdgOp, OZO_ibinOp, 163)
OZO_BINARY_OWN(OZO_iMakeGaussOp, OZO_ibinOp, 179)
OZO_BINARY_OWN(OZO_segBySkelOp, OZO_ibinOp, 185)
OZO_BINARY_OWN(OZO_FFTfwKerOp, OZO_bdifiOp, 205)
OZO_BINARY_OWN(OZO_iAugMirOp, OZO_ibinOp, 211)
OZO_BINARY_OWN(OZO_iCropBdrOp, OZO_ibinOp, 212)
OZO_BINARY_OWN(OZO_ivarTrendTrOp, OZO_ibinOp, 216)
OZO_BINARY_OWN(OZO_iCombInto128bOp, OZO_ibinOp, 218)
#undef OZO_BINARY_OWN

// The mixed-type combination of two images into d, whose type is a's: 700, 702, 712 for a, then for
// b; then the status of (a->*call)(b, &d), 7 for a binary a.
using MixedCall = int (OZOengine::OZO_Image::*)(const OZOengine::OZO_Image*, OZOengine::OZO_Image*) const;
int GuardedMixed(MixedCall call, OZOengine::OZO_Image& d, const OZOengine::OZO_Image* a, const OZOengine::OZO_Image* b);
// The bitwise logic of an integral destination; throws 7 for another type.
OZOengine::OZO_IntImage& Integral(OZOengine::OZO_Image& d);

// Four sources: sources 1 and 2 set the condition, source 3 is the result when it holds, source 4
// when it does not.
class OZO_condOp : public OZO_Oper {
public:
    explicit OZO_condOp(int code) : OZO_Oper(code) {}
    int ReadRecord(const RecordView& record) override { return ReadSourcesRecord(record, 4); }
    bool TakeRecordOf(const OZO_Oper& read) override { return TakeSourcesRecordOf(read); }
    void WriteRecord() override { WriteSourcesRecord(4); }
    void BuildLinks() override { BuildSourceLinks({-48, -16, 16, 48}); }
    // Decides the condition, then a copy of the chosen source that shares nothing with it.
    void CreateDestinations() override;
    // Links, naming and, for an image, the chosen source's palette and display.
    int Execute() override;
    // Source 3's name, "c", the chosen source's id, "If ", the destination's id.
    void NameDestination();
    int conditionOutcome = 0;  // 1 the condition holds (source 3), 2 it does not (source 4)

    using ConditionCall = bool (*)(OZO_Operand& first, OZO_Operand& second);

protected:
    // Whether the condition holds; throws the refusal of its operands.
    virtual bool ConditionHolds(OZO_Operand&, OZO_Operand&) { return false; }
    OZO_Operand& Source(int k) const;
    OZO_Operand& Chosen() const { return Source(conditionOutcome == 1 ? 3 : 4); }
};
// Source 1's value larger than source 2's; 1020 for an image among them.
bool FirstValueLarger(OZO_Operand& first, OZO_Operand& second);
// Two values of one kind with equal numbers, or two equal images; 1030 for an image and a value.
bool OperandsEqual(OZO_Operand& first, OZO_Operand& second);

// The generated classes and factory cases of the shapes above; the bodies are in binary_operations.cpp.
#define OZO_ROW_BINARY_CLASS(code, cls, base, cursors, member)                                         \
    class cls : public base {                                                                          \
    public:                                                                                            \
        cls() : base(code) { cursorIds = std::vector<int> OZO_LIST cursors; }                          \
        member;                                                                                        \
    };
#define OZO_ROW_CLASS_COMBINATIONS(code, cls, base, cursors) \
    OZO_ROW_BINARY_CLASS(code, cls, base, cursors, int Execute() override)
#define OZO_ROW_CLASS_IMAGE_AND_VALUE OZO_ROW_CLASS_COMBINATIONS
#define OZO_ROW_CLASS_IMAGE_AND_VALUE_STATISTIC OZO_ROW_CLASS_COMBINATIONS
#define OZO_ROW_CLASS_TWO_IMAGES OZO_ROW_CLASS_COMBINATIONS
#define OZO_ROW_CLASS_CONDITIONAL(code, cls, base, cursors) \
    OZO_ROW_BINARY_CLASS(code, cls, base, cursors, bool ConditionHolds(OZO_Operand& a, OZO_Operand& b) override)
#define OZO_ROW_CASE_BINARY(code, cls) \
    case code:                         \
        return new cls();
#define OZO_ROW_CASE_COMBINATIONS OZO_ROW_CASE_BINARY
#define OZO_ROW_CASE_IMAGE_AND_VALUE OZO_ROW_CASE_BINARY
#define OZO_ROW_CASE_IMAGE_AND_VALUE_STATISTIC OZO_ROW_CASE_BINARY
#define OZO_ROW_CASE_TWO_IMAGES OZO_ROW_CASE_BINARY
#define OZO_ROW_CASE_CONDITIONAL OZO_ROW_CASE_BINARY
#include "operations/row_classes.inc"
#undef OZO_ROW_BINARY_CLASS
