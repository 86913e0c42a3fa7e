/*
 * Checks that the status codes listed here, the TIFF ones and two general file codes, resolve to a
 * real message. The message table is filled first, then each code is looked up and compared with
 * the text that stands for an unknown code.
 */
#include <gtest/gtest.h>

#include "engine/core/status_messages.h"
#include "io/image_file.h"
#include "io/tiff_file.h"

using OZOengine::OZO_EReport;

namespace {

// Every status the TIFF files hand back has a text for the user.
TEST(TiffStatus, EveryCodeHasAMessage) {
    namespace S = OZOio::TiffStatus;
    const int codes[] = {
        S::CannotRead, S::CannotOpen, S::OutOfMemory, S::NoBitsPerSample, S::BitsNotSupported,
        S::SamplesNotSupported, S::NoWidth, S::NoLength, S::PlanarNotSupported, S::NoPalette,
        S::PaletteTooLarge, S::NoSampleFormat, S::DoubleNotFloating, S::ReadError,
        S::Grey12NotSupported, S::Rgb36StripSize, S::SetWidth, S::SetLength, S::SetBitsPerSample,
        S::SetCompression, S::SetPhotometricPalette, S::SetPhotometric, S::SetOrientation,
        S::SetSamplesPerPixel, S::SetRowsPerStrip, S::SetPlanarConfig, S::SetColorMap,
        S::SetSampleFormat, S::SetDescription, S::WidthDiffers, S::HeightDiffers, S::BitsDiffer,
        S::CannotCreate, S::WriteOutOfMemory, S::WriteError, S::TileSamplesNotSupported,
        S::TileReadError, S::TileBitsNotSupported, OZOio::FILE_UNKNOWN, OZOio::FILE_CANNOT_OPEN};
    OZO_EReport::PopulateMessages();
    for (int code : codes) {
        // A failed expectation does not end the loop, so one run names all the codes without a
        // text; the streamed number tells which they are.
        EXPECT_NE(OZO_EReport::GetMessageText(code), OZO_EReport::kUnknownCodeText) << code;
    }
}

}  // namespace
