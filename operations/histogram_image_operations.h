#pragma once
// Images of the two-dimensional histogram of a pair of colour components of a 24-bit image: the
// histogram is counted while the destination is created, on the GUI thread.
#include "operations/unit_operations.h"

namespace OZOengine {
class OZO_Image;
class OZO_2dHist1;
}  // namespace OZOengine

class OZO_ihstImgOp : public OZO_iunitOp {
public:
    using OZO_iunitOp::OZO_iunitOp;
    // Source 1's data image; throws 900 when source 1 is no image, 3110 when it is not 24-bit.
    OZOengine::OZO_Image& GetColourSource();
    // A 256 x 256 destination of the narrowest integer type holding the largest count, rendered.
    virtual void CreateHistogramImage(const OZOengine::OZO_2dHist1& histogram);
    // Links, naming and the display refresh: the image is complete once created.
    int Execute() override;

protected:
    // Pairs 0 red-green, 1 red-blue, 2 blue-green of the channels; 3 hue-intensity,
    // 4 hue-saturation, 5 intensity-saturation.
    void CreateForPair(int pair);
};

#define OZO_HISTOGRAM_IMAGE_LEAF(name, ownCode, pair)                    \
    class name : public OZO_ihstImgOp {                                  \
    public:                                                              \
        name() : OZO_ihstImgOp(ownCode) {}                               \
        void CreateDestinations() override { CreateForPair(pair); }     \
    };
OZO_HISTOGRAM_IMAGE_LEAF(OZO_ihstRGOp, 105, 0)
OZO_HISTOGRAM_IMAGE_LEAF(OZO_ihstBGOp, 106, 2)
OZO_HISTOGRAM_IMAGE_LEAF(OZO_ihstRBOp, 107, 1)
OZO_HISTOGRAM_IMAGE_LEAF(OZO_ihstHIOp, 108, 3)
OZO_HISTOGRAM_IMAGE_LEAF(OZO_ihstHSOp, 109, 4)
OZO_HISTOGRAM_IMAGE_LEAF(OZO_ihstISOp, 110, 5)
#undef OZO_HISTOGRAM_IMAGE_LEAF
