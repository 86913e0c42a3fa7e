#pragma once

namespace OZOio {

// Makes the pixel stores write and read their swap files as TIFF files. Programs and tests that
// swap images call it once before the first swap.
void InstallSwapFiles();

}  // namespace OZOio
