#pragma once
// Every image class, for code that creates or dispatches on images.
#include "engine/image.h"
#include "engine/image1.h"
#include "engine/image2.h"
#include "engine/image3.h"
#include "engine/image4.h"
#include "engine/image8.h"
#include "engine/image8c.h"
#include "engine/image_b.h"
#include "engine/image_f.h"
#include "engine/int_image.h"

namespace OZOengine {

// The class of the images of a type code.
template <int Code>
struct ImageClassFor;
template <> struct ImageClassFor<IMG_BINARY> { using type = OZO_ImageB; };
template <> struct ImageClassFor<IMG_GREY8> { using type = OZO_Image1; };
template <> struct ImageClassFor<IMG_GREY16> { using type = OZO_Image2; };
template <> struct ImageClassFor<IMG_RGB24> { using type = OZO_Image3; };
template <> struct ImageClassFor<IMG_UINT32> { using type = OZO_Image4; };
template <> struct ImageClassFor<IMG_FLOAT> { using type = OZO_ImageF; };
template <> struct ImageClassFor<IMG_DOUBLE> { using type = OZO_Image8; };
template <> struct ImageClassFor<IMG_COMPLEX> { using type = OZO_Image8C; };
template <> struct ImageClassFor<IMG_SPECTRUM> { using type = OZO_Image8C; };

template <int Code>
using ImageClassOf = typename ImageClassFor<Code>::type;

}  // namespace OZOengine
