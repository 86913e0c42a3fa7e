// The image model's tests swap stores to real files, as the programs do.
#include "io/swap_files.h"

namespace {
const bool kInstalled = (OZOio::InstallSwapFiles(), true);
}  // namespace
