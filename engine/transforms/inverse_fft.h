#pragma once
// Inverse FFT of a spectrum back into a double image of its original size.
#include <cstdint>

#include "engine/core/spectrum_marks.h"

namespace OZOengine {

// How the inverse reads a spectrum. An unmarked layout is found from the values (zero frequency at
// the centre when its real value is non-zero, its imaginary value 0 and its real value above the one
// at (0, 0); else at the corner by the same test; else 1600). An unmarked source swaps the quadrants
// of the result when the original size is below half the spectrum in both directions.
struct InverseFftReading {
    SpectrumLayout layout = SpectrumLayout::Unmarked;
    SpectrumSource source = SpectrumSource::Unmarked;
};

// The layout the values show, or Unmarked when they show none (the inverse then refuses with 1600).
SpectrumLayout LayoutFromValues(const double* spectrum, int H, int W);

// Fills the packed transform a[x][y] (W x H) from a spectrum of the given layout (Centred or Corner).
void RepackSpectrum(const double* real, const double* imaginary, int H, int W, SpectrumLayout layout, double** a);

// spectrum: real then imaginary plane, W x H each (powers of two of at least 2); destination: w x h
// doubles with w <= W, h <= H. 0, 1600 when the layout cannot be found, 408 when the work array
// cannot be had.
int InverseFftKernel(const double* spectrum, int h, int w, int H, int W, double* destination,
                     InverseFftReading reading = {});

}  // namespace OZOengine
