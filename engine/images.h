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
