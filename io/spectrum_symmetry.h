#pragma once

namespace OZOio {

// Complex data here are two planes of height × width doubles, the real parts followed by the imaginary
// parts, with the zero frequency at row height / 2, column width / 2.

// True for a spectrum of power-of-two sides from 16 to 2^20 that is exactly conjugate-symmetric about
// its centre and real at its four symmetry points.
bool IsCentredSpectrum(const double* data, int height, int width);

// Makes the data conjugate-symmetric about the centre, in place.
void MakeSpectrumSymmetric(double* data, int height, int width);

// One row of the data as MakeSpectrumSymmetric would leave it, without touching the data.
void SymmetricSpectrumRow(const double* data, int height, int width, int row, double* real,
                          double* imaginary);

}  // namespace OZOio
