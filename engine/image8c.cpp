#include "engine/image8c.h"

#include "engine/image_resample.h"
#include "engine/statistics/hist_1d.h"
namespace OZOengine {

OZO_Image8C::OZO_Image8C(int w, int h) : OZO_Image(w, h, IMG_COMPLEX) {}

OZO_Image8C::OZO_Image8C(int w, int h, const OZO_Image* source) : OZO_Image8C(w, h) {
    ResampleFrom(source);
    // Resampling may have built a histogram of the empty image.
    delete histogram;
    histogram = nullptr;
}

OZO_Image8C::~OZO_Image8C() {}

int OZO_Image8C::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<double>(this, source, 2); }

double* OZO_Image8C::GetRealPlane() { return reinterpret_cast<double*>(store->buffer); }
const double* OZO_Image8C::GetRealPlaneConst() const { return reinterpret_cast<const double*>(store->buffer); }
double* OZO_Image8C::GetImaginaryPlane() {
    return store->channels > 1 && store->buffer ? reinterpret_cast<double*>(store->buffer) + PixelCount() : nullptr;
}
const double* OZO_Image8C::GetImaginaryPlaneConst() const {
    return store->channels > 1 && store->buffer ? reinterpret_cast<const double*>(store->buffer) + PixelCount()
                                                : nullptr;
}

}  // namespace OZOengine
