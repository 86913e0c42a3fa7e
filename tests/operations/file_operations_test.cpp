/*
 * Runs the save and input operations against real files in temporary folders, and checks how
 * one-source operations name and create their destinations. A save takes its source through
 * AddSource and answers with the status Execute returns, while an input operation does its opening
 * in CreateDestinations and reports failure by throwing, which the tests turn back into a status
 * with StatusOf. The sources belong to the tests; destinations are released through
 * DeleteDestinations once checked. One test installs a process-wide open-file asker, which has to
 * be removed again before its captured list goes away.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operations/operation_families.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/support/images.h"

using namespace OZOengine::status_codes;

namespace {

// Left, top, right, bottom: a frame 120 wide and 90 high, unrelated to the size of the images,
// which are a few pixels across.
const OZO_Rect kFrame{60, 45, 180, 135};

// px must hold exactly w * h bytes, since the copy takes its length from px and checks nothing
// against the store.
std::unique_ptr<OZO_ImgDoc> Grey(int w, int h, const std::vector<uint8_t>& px, int id) {
    auto model = ozotest::MakeImage<uint8_t>(2, w, h, px);
    auto op = std::make_unique<OZO_ImgDoc>(kFrame, *model);
    op->AssignId(id);
    // The address is used only between Pin and Unpin. PixelsChanged comes after the write, because
    // the image cannot notice bytes changed through a raw pointer.
    uint8_t* dst = op->Image()->store->Pin();
    std::memcpy(dst, px.data(), px.size());
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    return op;
}

// Binary mode keeps line ends as written, so the comparison is byte for byte. A file that cannot
// be opened gives an empty string, which then fails against the expected text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SaveOperations, WriteUnderTheSourcesCurrentNameNotTheRecordedPath) {
    ozotest::TempDir dir;
    std::vector<uint8_t> px(16, 0);
    // Twelve pixels stay 0 and four become 255, which gives the counts 12 and 4 in the two lines
    // expected from the histogram file.
    for (int i = 12; i < 16; ++i) px[i] = 255;
    auto image = Grey(4, 4, px, 3);
    image->SetSourceName(dir.File("first"));
    // The name has to begin with the source name: the output base is the source name, an
    // underscore and the rest, so "first" with "firsti3" becomes "first_i3".
    image->SetName(image->SourceName() + "i3");

    std::unique_ptr<OZO_Oper> histo(CreateSaveOperation(3, dir.File("recorded"), kFrame, 11));
    histo->AddSource(image.get());
    ASSERT_EQ(histo->Execute(), 0);
    EXPECT_EQ(ReadText(dir.File("first_i3.histo.csv")), "0,0,12\n255,0,4\n");
    // The recorded path is looked for both bare and with the extension, so a save that used it in
    // either form is caught.
    EXPECT_FALSE(std::filesystem::exists(dir.File("recorded")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("recorded.histo.csv")));

    std::unique_ptr<OZO_Oper> tiff(CreateSaveOperation(3, dir.File("recorded"), kFrame, 1));
    tiff->AddSource(image.get());
    ASSERT_EQ(tiff->Execute(), 0);
    // The same operation runs again after its source is renamed. It must work out the path at each
    // Execute; one kept from the first run would write first_i3.tif twice and leave second_i3.tif
    // missing.
    image->SetSourceName(dir.File("second"));
    image->SetName(image->SourceName() + "i3");
    ASSERT_EQ(tiff->Execute(), 0);
    for (const char* saved : {"first_i3.tif", "second_i3.tif"}) {
        OZO_ImgDoc back(kFrame, dir.File(saved));
        ASSERT_EQ(back.GetWidth(), 4);
        const uint8_t* p = back.Image()->store->Pin();
        // The vector copies the 16 bytes while the store is still pinned, so the comparison does
        // not depend on the address afterwards.
        EXPECT_EQ(std::vector<uint8_t>(p, p + 16), px) << saved;
        back.Image()->store->Unpin();
    }

    OZO_ValDoc value(8, OZOengine::PixelValue::Real(2.5), kFrame);
    value.SetSourceName(dir.File("v"));
    value.SetName("v8");
    std::unique_ptr<OZO_Oper> text(CreateSaveOperation(8, "ignored", kFrame, 10));
    text->AddSource(&value);
    ASSERT_EQ(text->Execute(), 0);
    // The path is asked of the operand instead of being spelled out, as "v8" does not start with
    // the full source name set above.
    EXPECT_TRUE(std::filesystem::exists(value.OutputBaseName() + ".txt"));
}

TEST(SaveOperations, RefuseMissingOrWrongSourcesAndUnknownTypes) {
    ozotest::TempDir dir;
    auto image = Grey(2, 2, {1, 2, 3, 4}, 3);
    // The folder does not exist, so the same two operands serve both the refusals by type and the
    // failed writes at the end.
    image->SetSourceName(dir.File("no/such/folder/x"));
    OZO_ValDoc value(8, OZOengine::PixelValue::Real(1), kFrame);
    value.SetSourceName(dir.File("no/such/folder/v"));
    struct Case {
        int fileType;
        OZO_Operand* source;
        int status;
    };
    // Without a source each kind gives the same status. Image saves (1 and 11) refuse a value and
    // the text save (10) refuses an image, each with its own status. Type 5 gets a good image, so
    // only the file type can be the reason.
    const Case cases[] = {
        {1, nullptr, ST_SAVE_NO_SOURCE},          {10, nullptr, ST_SAVE_NO_SOURCE},
        {11, nullptr, ST_SAVE_NO_SOURCE},         {1, &value, ST_NO_IMAGE_OPERAND},
        {11, &value, ST_NO_IMAGE_OPERAND},        {10, image.get(), ST_VALUE_OPERAND_EXPECTED},
        {5, image.get(), ST_FILE_FORMAT_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Oper> op(CreateSaveOperation(1, "p", kFrame, c.fileType));
        if (c.source) op->AddSource(c.source);
        EXPECT_EQ(op->Execute(), c.status) << c.fileType;
    }
    // Built directly instead of through the factory, to pair the value save with file type 4,
    // which the loop below uses with an image.
    OZO_vfsaveOp wrongType(8, "p", kFrame, 4);
    wrongType.AddSource(&value);
    EXPECT_EQ(wrongType.Execute(), ST_OUTPUT_FORMAT_NOT_SUPPORTED);
    // An unwritable folder fails every kind of save.
    for (int fileType : {1, 2, 3, 4, 10, 11}) {
        std::unique_ptr<OZO_Oper> op(CreateSaveOperation(1, "p", kFrame, fileType));
        // Type 10 needs the value, or it would be refused for its source and never reach the
        // folder. The cast gives both branches of the conditional a common pointer type.
        op->AddSource(fileType == 10 ? static_cast<OZO_Operand*>(&value) : image.get());
        // Only failure is required here, not a particular status, since the writers differ.
        EXPECT_NE(op->Execute(), 0) << fileType;
    }
}

TEST(InputOperations, OpenFileListAndSetValueMakeTheirDestinations) {
    ozotest::TempDir dir;
    auto image = Grey(2, 2, {1, 2, 3, 4}, 3);
    // The path is given without an extension; the save adds ".tif", the name opened next.
    ASSERT_EQ(image->SaveToFile(1, dir.File("in")), 0);

    OZO_ifopenOp open(5, dir.File("in.tif"), kFrame);
    // The file is read here, not in Execute, so the destination exists before the operation runs.
    // It carries the operation's id 5 both as its own id and as its owner's.
    open.CreateDestinations();
    ASSERT_EQ(open.destinations.size(), 1u);
    EXPECT_EQ(open.destinations[0]->Id(), 5);
    EXPECT_EQ(open.destinations[0]->OwnerId(), 5);
    EXPECT_EQ(open.GetDescription(), "Undefined operation Operation with output operand 5 " + dir.File("in.tif"));
    EXPECT_EQ(open.Execute(), 0);
    open.DeleteDestinations();

    std::unique_ptr<OZO_Oper> list(CreateOperation(122));
    // The factory gets only the code, so the destination's id and frame are added by hand before
    // the creation. The open and set operations take them in their constructors.
    list->AddDestinationId(6);
    list->destinationFrames.push_back(kFrame);
    // other.tif is never written: creating the destination needs only the first file of the list.
    list->SetFileList({dir.File("in.tif"), dir.File("other.tif")});
    list->CreateDestinations();
    ASSERT_EQ(list->destinations.size(), 1u);
    list->DeleteDestinations();

    // Paths that exist but are no regular file are refused before anything opens them.
    std::filesystem::create_directory(dir.File("folder.tif"));
    // The second path has a page suffix, which is taken off before the check, so "folder_$2.tif"
    // is judged as the directory folder.tif.
    const std::pair<std::string, int> refused[] = {{dir.File("folder.tif"), ST_INPUT_IS_DIRECTORY},
                                                   {dir.File("folder_$2.tif"), ST_INPUT_IS_DIRECTORY},
                                                   {"/dev/null", ST_INPUT_IS_CHARACTER_DEVICE}};
    for (const auto& [path, status] : refused) {
        OZO_ifopenOp bad(7, path, kFrame);
        EXPECT_EQ(ozotest::StatusOf([&] { bad.CreateDestinations(); }), status) << path;
        EXPECT_TRUE(bad.destinations.empty());
    }

    // The text is parsed when the destination is created: three named parts make an RGB value,
    // with B in d3.
    OZO_vsetOp set(9, "R=1; G=2; B=3", kFrame);
    set.CreateDestinations();
    ASSERT_EQ(set.destinations.size(), 1u);
    auto* v = dynamic_cast<OZO_ValDoc*>(set.destinations[0]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Id(), 9);
    EXPECT_EQ(v->InputFlag(), 1);
    EXPECT_EQ(v->Value().kind, OZOengine::VALUE_RGB);
    EXPECT_EQ(v->Value().d3, 3.0);
    set.DeleteDestinations();
}

TEST(InputOperations, AFileListsPathsComeBackFromItsRecordByteForByte) {
    // Paths with the record's escapes in them beside plain ones: a list read at every pass must give
    // back what was written, whichever of its entries needed coding.
    const std::vector<std::string> files = {
        "/data/plain.tif", "/data/R&D/a.tif", "/data/&lt;b&gt;.tif", "/data/x<y.tif", "/data/&amp;.tif", "/data/&&#10;.tif",
    };
    std::unique_ptr<OZO_Oper> list(CreateOperation(122));
    list->AddDestinationId(6);
    list->destinationFrames.push_back(kFrame);
    list->SetFileList(files);
    list->WriteRecord();
    // Each entry of recordLines stands for one line, so a raw line break inside it would split the
    // record when stored as text.
    for (const std::string& line : list->recordLines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;

    // A fresh operation without id or frame, so whatever comes back can only have come from the
    // record lines. The path containing "&#10;" must return as those characters, not as a line
    // feed.
    std::unique_ptr<OZO_Oper> read(CreateOperation(122));
    ASSERT_EQ(read->ReadRecord(list->recordLines), 0);
    std::vector<std::string> back;
    read->GetFileList(back);
    EXPECT_EQ(back, files);
    ASSERT_FALSE(read->destinationNames.empty());
    EXPECT_EQ(read->destinationNames[0], files[0]);
}

TEST(InputOperations, OpeningFailuresThrowTheirStatusAndAddNothing) {
    ozotest::TempDir dir;
    std::vector<std::string> asked;
    // Returning nullopt stands for the user cancelling. The lambda holds a reference to the local
    // list, so the asker must be cleared before this test ends.
    SetOpenFileAsker([&](const std::string& missing, const QString&) -> std::optional<std::string> {
        asked.push_back(missing);
        return std::nullopt;
    });
    // A moved file is asked for (without its page suffix); cancelling gives 130.
    OZO_ifopenOp moved(5, dir.File("moved.tif"), kFrame);
    EXPECT_EQ(ozotest::StatusOf([&] { moved.CreateDestinations(); }), ST_IMAGE_FILE_CANNOT_OPEN);
    EXPECT_TRUE(moved.destinations.empty());
    OZO_ifopenOp page(5, dir.File("stack_$2.tif"), kFrame);
    EXPECT_EQ(ozotest::StatusOf([&] { page.CreateDestinations(); }), ST_IMAGE_FILE_CANNOT_OPEN);
    EXPECT_TRUE(page.destinations.empty());
    std::unique_ptr<OZO_Oper> list(CreateOperation(122));
    list->AppendDestination(6, kFrame);
    list->SetFileList({dir.File("gone.tif"), dir.File("other.tif")});
    EXPECT_EQ(ozotest::StatusOf([&] { list->CreateDestinations(); }), ST_IMAGE_FILE_CANNOT_OPEN);
    EXPECT_TRUE(list->destinations.empty());
    // One question per attempt, in order. The page suffix is gone from stack.tif, and other.tif is
    // never asked for although it is missing too, because the list stops at its first file.
    EXPECT_EQ(asked, (std::vector<std::string>{dir.File("moved.tif"), dir.File("stack.tif"), dir.File("gone.tif")}));
    SetOpenFileAsker(nullptr);

    // Files that exist: an unknown format is 100 whatever its name says, and a reader's own refusal
    // comes through unchanged.
    ozotest::WriteFile(dir.File("notes.dat"), {'h', 'e', 'l', 'l', 'o'});
    // The content starts with a GIF signature under a .tif name, so the format must be judged by
    // the bytes and not by the extension.
    ozotest::WriteFile(dir.File("fake.tif"), {'G', 'I', 'F', '8', '9', 'a', 0, 0});
    ozotest::TiffLayout fourBits;
    fourBits.width = 2;
    fourBits.bitsPerSample = 4;
    // Two 4-bit samples fill one byte, so this is a well-formed row. The file is recognised as
    // TIFF and refused later by its reader, hence the different status.
    ozotest::WriteTiff(dir.File("nibbles.tif"), fourBits, {0x12});
    struct Case {
        const char* file;
        int status;
    };
    ozotest::QuietTiff quiet;
    for (Case c : {Case{"notes.dat", ST_FILE_FORMAT_NOT_SUPPORTED}, Case{"fake.tif", ST_FILE_FORMAT_NOT_SUPPORTED},
                   Case{"nibbles.tif", ST_TIFF_BITS_NOT_SUPPORTED}}) {
        OZO_ifopenOp open(5, dir.File(c.file), kFrame);
        EXPECT_EQ(ozotest::StatusOf([&] { open.CreateDestinations(); }), c.status) << c.file;
        EXPECT_TRUE(open.destinations.empty());
    }
    EXPECT_EQ(asked.size(), 3u);
}

TEST(SaveOperations, WritersRefuseTypesTheirFormatCannotHold) {
    ozotest::TempDir dir;
    auto model = ozotest::MakeImage<uint16_t>(OZOengine::IMG_GREY16, 2, 1, {1, 2});
    OZO_ImgDoc wide(kFrame, *model);
    wide.AssignId(3);
    wide.SetSourceName(dir.File("w"));
    wide.SetName("wi3");
    for (int fileType : {2, 3}) {
        std::unique_ptr<OZO_Oper> op(CreateSaveOperation(3, "p", kFrame, fileType));
        op->AddSource(&wide);
        EXPECT_EQ(op->Execute(), ST_FILE_FORMAT_NOT_SUPPORTED) << fileType;
    }
    // A refused save must leave nothing behind, not even an empty file; File("") names the folder
    // itself.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(dir.File(""))));
}

// The saved TIFF read by libtiff directly: its tags and scanlines against the source's elements.
TEST(SaveOperations, SavedTiffReadsBackThroughLibtiff) {
    ozotest::TempDir dir;
    struct Case {
        int type;
        uint16_t bits;
        uint16_t samples;
    };
    const int w = 5, h = 3;
    for (Case c : {Case{OZOengine::IMG_GREY8, 8, 1}, Case{OZOengine::IMG_GREY16, 16, 1}, Case{OZOengine::IMG_RGB24, 8, 3}}) {
        SCOPED_TRACE(c.type);
        const int bytes = c.bits / 8;
        // Elements of every plane, plane after plane, in the machine's byte order.
        std::vector<uint8_t> elements(size_t(w) * h * c.samples * bytes);
        // As 53 is odd, the values repeat only after 256 steps. All of the at most 45 bytes differ
        // (7, 60, 113 and so on), so any swapped sample, row or plane shows.
        for (size_t i = 0; i < elements.size(); ++i) elements[i] = uint8_t(i * 53 + 7);
        auto model = ozotest::MakeImage<uint8_t>(c.type, w, h, elements);
        OZO_ImgDoc image(kFrame, *model);
        uint8_t* px = image.Image()->store->Pin();
        std::memcpy(px, elements.data(), elements.size());
        image.Image()->store->Unpin();
        image.Image()->PixelsChanged();
        image.AssignId(3);
        image.SetSourceName(dir.File("t" + std::to_string(c.type)));
        image.SetName("ti3");
        std::unique_ptr<OZO_Oper> save(CreateSaveOperation(3, "p", kFrame, 1));
        save->AddSource(&image);
        ASSERT_EQ(save->Execute(), 0);

        const std::string path = image.OutputBaseName() + ".tif";
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr) << path;
        uint32_t width = 0, height = 0;
        // The starting values are the TIFF defaults for absent tags. Bits starts at 0 and is read
        // without defaults, so a file lacking that tag fails the check.
        uint16_t bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
        EXPECT_EQ(width, uint32_t(w));
        EXPECT_EQ(height, uint32_t(h));
        EXPECT_EQ(bits, c.bits);
        ASSERT_EQ(samples, c.samples);
        // Back into planes, whichever way the samples are stored.
        std::vector<uint8_t> read(elements.size());
        const size_t plane = size_t(w) * h * bytes;
        std::vector<uint8_t> line(size_t(TIFFScanlineSize64(tif)));
        // Separate planes need one pass per sample, each scanline holding one plane's row.
        // Interleaved samples need a single pass, where libtiff ignores the sample number.
        const int passes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
        for (int p = 0; p < passes; ++p) {
            for (int y = 0; y < h; ++y) {
                ASSERT_GE(TIFFReadScanline(tif, line.data(), uint32_t(y), uint16_t(p)), 0);
                for (int x = 0; x < w; ++x) {
                    for (int s = 0; s < (passes == 1 ? samples : 1); ++s) {
                        const int to = passes == 1 ? s : p;
                        // For interleaved RGB, x = 2 and s = 1 read byte (2 * 3 + 1) * 1 = 7 of
                        // the line. In row y = 1 that goes to 1 * 15 + (1 * 5 + 2) = 22, inside
                        // the second plane.
                        const size_t from = (size_t(x) * (passes == 1 ? samples : 1) + s) * bytes;
                        // Libtiff hands 16-bit samples over in the machine's byte order, the order
                        // of the source elements, so both bytes are copied unchanged.
                        std::memcpy(&read[to * plane + (size_t(y) * w + x) * bytes], &line[from], bytes);
                    }
                }
            }
        }
        TIFFClose(tif);
        EXPECT_EQ(read, elements);
    }
}

}  // namespace

namespace {

// Exposes the standard creation of the one-image-source family.
class StandardOp : public OZO_iunitOp {
public:
    // Code 5 is also the first row of the table below, so its "i" is what the created
    // destination's name must show.
    StandardOp() : OZO_iunitOp(5) {}
    void CreateDestinations() override { CreateStandardDestination(); }
};

TEST(OneSourceOperations, NameAndCreateTheDestination) {
    struct Case {
        int code;
        const char* sourceName;
        const char* sourceSource;
        int id;
        bool fromFile;
        const char* name;
        const char* destSource;
    };
    // The name is the source's name, the operation's mark and the id: "cells", "i", 12. The source
    // name is normally handed on, as "f.tif" is; with the input flag set, as in the last row, the
    // destination takes its own new name instead.
    const Case cases[] = {
        {5, "cells", "", 12, false, "cellsi12", ""},
        {7, "s", "f.tif", 7, false, "sa7", "f.tif"},
        {29, "s", "", 7, true, "s 7", "s 7"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Oper> op(CreateOperation(c.code));
        // The destination is on the heap because DeleteDestinations frees it; the source stays on
        // the stack and belongs to the test.
        OZO_Operand source(kFrame), *dest = new OZO_Operand(kFrame);
        source.SetName(c.sourceName);
        source.SetSourceName(c.sourceSource);
        dest->SetId(c.id);
        dest->SetInputFlag(c.fromFile);
        op->AddSource(&source);
        op->AddDestination(dest);
        auto& unit = static_cast<OZO_unitOp&>(*op);
        unit.NameDestination();
        // Naming twice must give the same text: it is rebuilt from the source's name, so
        // "cellsi12" does not grow to "cellsi12i12".
        unit.NameDestination();
        EXPECT_EQ(dest->Name(), c.name);
        EXPECT_EQ(dest->SourceName(), c.destSource);
        op->DeleteDestinations();
    }

    StandardOp op;
    op.AppendDestination(4, kFrame);
    EXPECT_EQ(ozotest::StatusOf([&] { op.CreateDestinations(); }), ST_NO_SOURCE);
    OZO_ValDoc value(2, OZOengine::PixelValue::Real(1), kFrame);
    op.AddSource(&value);
    EXPECT_EQ(ozotest::StatusOf([&] { op.CreateDestinations(); }), ST_NO_IMAGE_OPERAND);
    // Both refusals come before anything is added, so the same operation can be tried again.
    EXPECT_TRUE(op.destinations.empty());
    auto image = Grey(3, 2, {1, 2, 3, 4, 5, 6}, 3);
    image->SetName("cells");
    // Replaces the whole list, since adding the image would leave the refused value in front as
    // first source.
    op.sources = {image.get()};
    op.CreateDestinations();
    ASSERT_EQ(op.destinations.size(), 1u);
    auto* made = dynamic_cast<OZO_ImgDoc*>(op.destinations[0]);
    ASSERT_NE(made, nullptr);
    // The id given before the two refusals is still there, and serves as the new image's id, owner
    // and name ending.
    EXPECT_EQ(made->Id(), 4);
    EXPECT_EQ(made->OwnerId(), 4);
    EXPECT_EQ(made->Name(), "cellsi4");
    EXPECT_EQ(made->GetWidth(), 3);
    EXPECT_EQ(RefreshDestinationDisplay(op), 0);
    op.DeleteDestinations();
}

}  // namespace
