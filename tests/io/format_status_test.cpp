#include <gtest/gtest.h>

#include "engine/core/status_messages.h"
#include "io/bmp_file.h"
#include "io/jpeg_file.h"
#include "io/text_image_file.h"

using OZOengine::OZO_EReport;

namespace {

// Every status the BMP, JPEG and text files hand back has a text for the user.
TEST(FormatStatus, EveryCodeHasAMessage) {
    namespace B = OZOio::BmpStatus;
    namespace J = OZOio::JpegStatus;
    namespace T = OZOio::TextStatus;
    const int codes[] = {
        B::PackBitsNotSupported, B::NotSupported, B::CannotOpen, B::CannotRead, B::MultiPage,
        B::Incomplete, B::FileHeader, B::WrongFormat, B::CannotCreate, B::NoBitmap, B::WriteFailed,
        B::OutOfMemory, B::NoPalette, B::PaletteTooLarge, J::NotSupported, J::CannotOpen,
        J::CannotCreate, J::FormatNotWritable, J::MultiPage, T::NotRepresentable, T::CannotOpen,
        T::FirstRowTooShort, T::MultiPage, T::RowLength, T::NoValues, T::CannotWrite,
        T::OutOfMemory};
    OZO_EReport::PopulateMessages();
    for (int code : codes) {
        EXPECT_NE(OZO_EReport::GetMessageText(code), OZO_EReport::kUnknownCodeText) << code;
    }
}

}  // namespace
