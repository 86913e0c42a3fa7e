#pragma once
// Two-source members of the value and histogram families: statistics of an image under a binary
// mask, and the segmentation of a colour image by the regions of a two-dimensional histogram.
#include "engine/core/pixel_value.h"
#include "engine/image.h"
#include "operations/binary_operations.h"

// A value operand holding one statistic of source 1's pixels under source 2, a binary mask.
class OZO_imaskedOp : public OZO_ibinOp {
public:
    OZO_imaskedOp(int code) : OZO_ibinOp(code) { cursorIds = {409}; }
    // Two images: of one size (701, 710), the mask binary (3105); no image 900; a real 0 value.
    void CreateDestinations() override;
    void Publish() override;

protected:
    using MaskedCall = OZOengine::PixelValue (*)(OZOengine::OZO_Image& image, const OZOengine::OZO_Image* mask);
    // Links, naming, both sources images (else 1010), then the statistic kept for Publish; a status
    // the engine throws is returned.
    int RunMasked(MaskedCall call);

private:
    OZOengine::PixelValue maskedResult_;
    bool hasMaskedResult_ = false;
};

#define OZO_MASKED_LEAF(name, ownCode, call)                                                             \
    class name : public OZO_imaskedOp {                                                                  \
    public:                                                                                              \
        name() : OZO_imaskedOp(ownCode) {}                                                               \
        int Execute() override {                                                                         \
            return RunMasked([](OZOengine::OZO_Image& s, const OZOengine::OZO_Image* m) { return call; }); \
        }                                                                                                \
    };
OZO_MASKED_LEAF(OZO_imskMeanOp, 139, s.GetMaskedMean(m))
OZO_MASKED_LEAF(OZO_imskSTDEVOp, 140, s.GetMaskedStdDev(m))
OZO_MASKED_LEAF(OZO_imskMinOp, 141, s.GetMaskedMin(m))
OZO_MASKED_LEAF(OZO_imskMaxOp, 142, s.GetMaskedMax(m))
OZO_MASKED_LEAF(OZO_imskMedianOp, 168, s.GetMaskedValueAtFraction(m, 0.5))
#undef OZO_MASKED_LEAF

// Source 1 a 24-bit image, source 2 a 256 x 256 image of region labels over a pair of components.
class OZO_seghstOp : public OZO_bdifiOp {
public:
    OZO_seghstOp(int code, int pair, int cursor) : OZO_bdifiOp(code), channelPair(pair) { cursorIds = {cursor}; }
    // 900, 1010, 3110, 706, 724, 734, 735 in order; an 8-bit destination for 254 occupied levels or
    // fewer, else a 24-bit one, of source 1's size.
    void CreateDestinations() override;
    // Each pixel classified by the label at its component pair: class numbers under a palette of the
    // classes' mean colours (8-bit), or the mean colours themselves (24-bit).
    int Execute() override;
    int channelPair = 0;  // 0 RG, 1 RB, 2 BG, 3 HI, 4 HS, 5 IS
};

#define OZO_SEGMENTATION_LEAF(name, ownCode, pair, cursor)                    \
    class name : public OZO_seghstOp {                                        \
    public:                                                                   \
        name() : OZO_seghstOp(ownCode, pair, cursor) {}                       \
    };
OZO_SEGMENTATION_LEAF(OZO_seghstRGOp, 111, 0, 346)
OZO_SEGMENTATION_LEAF(OZO_seghstBGOp, 112, 2, 352)
OZO_SEGMENTATION_LEAF(OZO_seghstRBOp, 113, 1, 356)
OZO_SEGMENTATION_LEAF(OZO_seghstHIOp, 114, 3, 353)
OZO_SEGMENTATION_LEAF(OZO_seghstHSOp, 115, 4, 358)
OZO_SEGMENTATION_LEAF(OZO_seghstISOp, 116, 5, 357)
#undef OZO_SEGMENTATION_LEAF
