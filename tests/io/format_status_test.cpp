/*
 * Fills the message table, then looks up each status listed below and fails for one that still
 * gives the text kept for unknown codes.
 */
#include <gtest/gtest.h>

#include "engine/core/status_messages.h"
#include "io/bmp_file.h"
#include "io/jpeg_file.h"
#include "io/text_image_file.h"

using OZOengine::OZO_EReport;
using namespace OZOengine::status_codes;

namespace {

// Every status the BMP, JPEG and text files hand back has a text for the user.
TEST(FormatStatus, EveryCodeHasAMessage) {
    // The list is kept by hand, so a new status is checked only once it is added here. Codes
    // shared by several formats may appear twice, since an entry is only looked up.
    const int codes[] = {
        ST_BPP_NOT_SUPPORTED, ST_BITMAP_FORMAT_NOT_SUPPORTED, ST_BMP_CANNOT_OPEN, ST_BMP_CANNOT_READ,
        ST_BMP_MULTIPAGE, ST_BMP_INCOMPLETE, ST_BMP_HEADER_UNREADABLE, ST_BMP_WRONG_FORMAT,
        ST_BMP_CANNOT_CREATE, ST_BMP_NO_PIXEL_STORE, ST_BMP_WRITE_FAILED, ST_NO_MEMORY, ST_PALETTE_MISSING,
        ST_PALETTE_TOO_LARGE, ST_FILE_FORMAT_NOT_SUPPORTED, ST_JPEG_CANNOT_OPEN, ST_JPEG_CANNOT_CREATE,
        ST_JPEG_GREY_OR_RGB_ONLY, ST_JPEG_MULTIPAGE, ST_FILE_FORMAT_NOT_SUPPORTED, ST_TEXT_CANNOT_OPEN,
        ST_TEXT_FIRST_ROW_TOO_SHORT, ST_TEXT_MULTIPAGE, ST_TEXT_ROW_LENGTH_DIFFERS, ST_TEXT_UNREADABLE,
        ST_TEXT_WRITE_FAILED, ST_NO_MEMORY};
    OZO_EReport::PopulateMessages();
    for (int code : codes) {
        // The number is printed because the loop would otherwise not show which code failed.
        EXPECT_NE(OZO_EReport::GetMessageText(code), OZO_EReport::kUnknownCodeText) << code;
    }
}

}  // namespace
