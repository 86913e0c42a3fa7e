// A TIFF input is opened and its directory parsed once for its page count, header and pixels; a read
// of another name or page, or of a file changed since, parses the file afresh.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "io/image_formats.h"
#include "io/tiff_file.h"
#include "platform/work_counters.h"
#include "tests/io/format_fixtures.h"
#include "tests/io/tiff_fixtures.h"

namespace {

using namespace OZOengine::status_codes;
using ozotest::TempDir;
using ozotest::TiffLayout;

TiffLayout Grey(uint32_t width, uint32_t height) {
    TiffLayout s;
    s.width = width;
    s.height = height;
    return s;
}

std::vector<uint8_t> Ramp(size_t n, uint8_t from) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(from + 3 * i);
    return v;
}

// Pages of 4 x 2 grey pixels, each its own ramp.
std::vector<std::vector<uint8_t>> WritePages(const std::string& path, int count) {
    std::vector<std::vector<uint8_t>> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return pages;
    for (int p = 0; p < count; ++p) {
        pages.push_back(Ramp(8, uint8_t(40 * p + 1)));
        ozotest::WriteDirectory(tif, Grey(4, 2), pages.back());
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return pages;
}

uint64_t Opens() { return ozo::Work().inputOpens.load(); }

TEST(TiffOpenedOnce, OneOpeningServesThePageCountHeaderAndPixelsOfAFileOfOnePage) {
    struct Case {
        int pages;
        int page;
        uint64_t opens;  // a file of pages is counted through an opening of its own
    };
    const Case cases[] = {{1, 0, 1}, {3, 0, 2}, {3, 2, 2}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, page " + std::to_string(c.page));
        const std::string path = dir.File("p" + std::to_string(c.pages) + ".tif");
        const auto pages = WritePages(path, c.pages);
        ASSERT_EQ(pages.size(), size_t(c.pages));
        const uint64_t before = Opens();
        const ozotest::Loaded l = ozotest::LoadImage(path, c.page);
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(Opens() - before, c.opens);
        EXPECT_EQ(l.file->pageCount, c.pages);
        EXPECT_EQ(l.pixels, pages[size_t(c.page)]);
        // A page past the last is refused as before.
        int status = 0;
        EXPECT_EQ(OZOio::OpenImageFile(path, &status, c.pages), nullptr);
        EXPECT_EQ(status, ST_TIFF_CANNOT_READ);
    }
}

TEST(TiffOpenedOnce, AReadOfAnotherNameOrPageOrOfAChangedFileParsesItAfresh) {
    struct Case {
        const char* what;
        int headerPage;
        // Between the header's read and the pixels': what changes, and the name and page read then.
        std::function<void(TempDir&, OZOio::OZO_TIFF&)> meanwhile;
        const char* pixelsOf;
        int pixelPage;
        int status;
        std::vector<uint8_t> expected;  // the pixels read when status is 0
    };
    const std::vector<uint8_t> other = Ramp(8, 200);
    const Case cases[] = {
        {"another file of its size", 0, [](TempDir&, OZOio::OZO_TIFF&) {}, "b.tif", 0, 0, other},
        {"another page of its size", 1, [](TempDir&, OZOio::OZO_TIFF&) {}, "a.tif", 0, 0, Ramp(8, 1)},
        {"the file written over, larger", 0,
         [](TempDir& dir, OZOio::OZO_TIFF&) { ozotest::WriteTiff(dir.File("a.tif"), Grey(5, 2), Ramp(10, 9)); },
         "a.tif", 0, ST_TIFF_WIDTH_DIFFERS, {}},
        // The input is opened on the other name, and then on this one again, which is another file now.
        {"the name's file replaced while another was read", 0,
         [](TempDir& dir, OZOio::OZO_TIFF& file) {
             EXPECT_EQ(file.CountPages(dir.File("b.tif")), 1);
             ozotest::WriteTiff(dir.File("new.tif"), Grey(4, 2), Ramp(8, 100));
             ASSERT_EQ(std::rename(dir.File("new.tif").c_str(), dir.File("a.tif").c_str()), 0);
         },
         "a.tif", 0, 0, Ramp(8, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(WritePages(dir.File("a.tif"), 2).size(), 2u);
        ozotest::WriteTiff(dir.File("b.tif"), Grey(4, 2), other);
        OZOio::OZO_TIFF file;
        ASSERT_EQ(file.ReadHeader(dir.File("a.tif"), c.headerPage), 0);
        c.meanwhile(dir, file);
        std::vector<uint8_t> pixels(8, 0xEE);
        file.SetPixelBuffer(pixels.data());
        EXPECT_EQ(file.ReadPixels(dir.File(c.pixelsOf), c.pixelPage), c.status);
        if (c.status == 0) EXPECT_EQ(pixels, c.expected);
        else EXPECT_EQ(pixels, std::vector<uint8_t>(8, 0xEE));
    }
}

}  // namespace
