// The viewer window's copy (clipboard and BMP file) and print (to a PDF file).
#include <gtest/gtest.h>

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <fstream>
#include <iterator>

#include "platform/qt/question_dialogs.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/images.h"
#include "tests/support/process.h"
#include "tests/viewer/view_window.h"
#include "viewer/bitmap_file.h"

namespace {

using namespace viewer_ids;
using ozotest::MakeImage;
using ozotest::OpenViewer;

// A clipboard that refuses the step it is told to, and keeps what it was given.
struct FakeClipboard : ViewerClipboard {
    enum Step { kNone, kOpen, kEmpty, kSet };
    // kNone lets every step succeed.
    Step failAt = kNone;
    bool open = false;
    QByteArray bytes;
    QImage image;
    int closes = 0;
    // The assignment yields true, so a successful call also marks the clipboard open, while a
    // refused one leaves the mark as it was.
    bool Open() override { return failAt != kOpen && (open = true); }
    bool Empty() override { return failAt != kEmpty; }
    bool SetBitmap(const QByteArray& b, const QImage& i) override {
        // Refusing comes before storing, so bytes and image keep what an earlier copy left.
        if (failAt == kSet) return false;
        bytes = b;
        image = i;
        return true;
    }
    void Close() override {
        ++closes;
        open = false;
    }
};

// Answers the program's question boxes in place of a user and records them in order. The hook
// holds a pointer to this object, so the destructor must take it out; as there is one hook, a test
// keeps one of these alive at a time.
struct Questions {
    Questions() {
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q);
            OZO_Answer a;
            // Save dialogs have an answer of their own, so a test can say Yes to a box and then
            // cancel the save dialog that follows.
            a.button = q.kind == OZO_Question::SaveFile ? saveAnswer : answer;
            a.path = path;
            return a;
        });
    }
    ~Questions() { SetQuestionHook({}); }
    std::vector<OZO_Question> asked;
    int answer = OZO_Answer::kIdOk;
    int saveAnswer = OZO_Answer::kIdOk;
    std::string path;
};

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// with real content fails in both cases.
QByteArray FileBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads four bytes with the lowest first, as BMP headers store them: 3E 04 00 00 gives 0x43E =
// 1086. The cast to uint8_t keeps bytes from 0x80 up from being sign-extended into the higher
// bits.
uint32_t U32(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | uint8_t(b[at + k]);
    return v;
}

TEST(ViewerCopy, TheClipboardGetsTheBmpFileAndAnUprightImage) {
    ozotest::ScratchFolder scratch;
    auto v = OpenViewer(MakeImage<uint8_t>(2, 3, 2, {10, 20, 30, 40, 50, 60}));
    FakeClipboard board;
    v->clipboard = &board;
    v->OnCommand(kCopy);
    const std::string path = scratch / "picture.bmp";
    ASSERT_EQ(WriteBitmapFile(path, *v->Bitmap()), 0);
    const QByteArray file = FileBytes(path);
    // 14 bytes of file header, 40 of info header, 256 palette entries of 4 bytes, then two rows of
    // 3 bytes padded to 4: 54 + 1024 + 8 = 1086. The pixels thus start at 1078.
    ASSERT_EQ(file.size(), 1086);
    EXPECT_EQ(board.bytes, file);
    EXPECT_EQ(file.left(2), "BM");
    EXPECT_EQ(U32(file, 2), 1086u);
    EXPECT_EQ(U32(file, 10), 1078u);
    EXPECT_EQ(board.closes, 1);
    // Read back by Qt's own reader: upright.
    const QImage read = QImage::fromData(file, "BMP");
    ASSERT_EQ(read.size(), QSize(3, 2));
    const int values[2][3] = {{10, 20, 30}, {40, 50, 60}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The mask drops the alpha byte, which the BMP reader need not set; the clipboard
            // image on the next line must be fully opaque.
            EXPECT_EQ(read.pixel(x, y) & 0xFFFFFF, qRgb(values[y][x], values[y][x], values[y][x]) & 0xFFFFFF);
            EXPECT_EQ(board.image.pixel(x, y), read.pixel(x, y) | 0xFF000000u);
        }
}

TEST(ViewerCopy, AComponentAndASmoothBufferAreWhatIsCopied) {
    // The planes follow one another: bytes 0 to 11 are red, 12 to 23 green, 24 to 35 blue. The
    // largest value is 35 * 7 = 245, so nothing wraps.
    std::vector<uint8_t> rgb(3 * 12);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
    {
        auto v = OpenViewer(MakeImage<uint8_t>(4, 4, 3, rgb));
        FakeClipboard board;
        v->clipboard = &board;
        v->OnCommand(kViewGreen);
        ASSERT_TRUE(v->ComponentShown());
        v->OnCommand(kCopy);
        EXPECT_EQ(board.bytes, BitmapFileBytes(*v->ComponentBitmap()));
        const QImage read = QImage::fromData(board.bytes, "BMP");
        ASSERT_EQ(read.size(), QSize(4, 3));
        // The green plane, as greys.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Pixel (1, 2) is byte 12 + 2 * 4 + 1 = 21, with the value 147.
                const int g = rgb[size_t(12 + y * 4 + x)];
                EXPECT_EQ(read.pixel(x, y) & 0xFFFFFF, qRgb(g, g, g) & 0xFFFFFF) << x << "," << y;
            }
    }
    {
        auto v = OpenViewer(MakeImage<uint8_t>(4, 4, 3, rgb));
        FakeClipboard board;
        v->clipboard = &board;
        v->OnCommand(kZoomSmooth);
        v->OnCommand(kCopy);
        const QImage read = QImage::fromData(board.bytes, "BMP");
        // The smooth zoom doubles both sides, and the copy takes this enlarged buffer instead of
        // the 4 x 3 original.
        ASSERT_EQ(read.size(), QSize(8, 6));
        EXPECT_EQ(board.bytes, BitmapFileBytes(*v->DisplayedBitmap()));
        // Even samples are the originals: (2x, 2y) is pixel (x, y).
        EXPECT_EQ(read.pixel(2, 4) & 0xFFFFFF, qRgb(rgb[9], rgb[21], rgb[33]) & 0xFFFFFF);
        // Rows of 8 x 3 = 24 bytes need no padding; odd widths do.
        auto odd = OpenViewer(MakeImage<uint8_t>(4, 3, 3, std::vector<uint8_t>(27, 99)));
        // The same fake is reused; its bytes are replaced by this copy. Six pixels of 3 bytes make
        // rows of 18 bytes, padded to 20.
        odd->clipboard = &board;
        odd->OnCommand(kZoomSmooth);
        odd->OnCommand(kCopy);
        const QImage oddRead = QImage::fromData(board.bytes, "BMP");
        ASSERT_EQ(oddRead.size(), QSize(6, 6));
        // Truncated, each half position of a constant line reads one below it: 99, 98 between two
        // samples, 97 between four.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // An odd x and an odd y each take one off: (2, 2) is 99, (1, 2) is 98 and (1, 1)
                // is 97. The last column and row, 5, lie past the last sample at 4 and follow the
                // same rule.
                const int v = 99 - x % 2 - y % 2;
                EXPECT_EQ(oddRead.pixel(x, y) & 0xFFFFFF, qRgb(v, v, v) & 0xFFFFFF) << x << "," << y;
            }
    }
}

// The steps fail in the order the copy takes them: open, empty, set. Each block has its own
// Questions, so the counts start from zero.
TEST(ViewerCopy, EachFailingStepSaysWhy) {
    ozotest::ScratchFolder scratch;
    auto v = OpenViewer(MakeImage<uint8_t>(2, 3, 2, {10, 20, 30, 40, 50, 60}));
    FakeClipboard board;
    v->clipboard = &board;
    {
        Questions q;
        board.failAt = FakeClipboard::kOpen;
        v->OnCommand(kCopy);
        ASSERT_EQ(q.asked.size(), 1u);
        EXPECT_EQ(q.asked[0].text, "Cannot open the Clipboard");
    }
    {
        Questions q;
        board.failAt = FakeClipboard::kEmpty;
        v->OnCommand(kCopy);
        ASSERT_EQ(q.asked.size(), 1u);
        EXPECT_EQ(q.asked[0].text, "Cannot empty the Clipboard");
        // A failure after the clipboard was opened must still close it, or other programs could
        // not use it.
        EXPECT_FALSE(board.open);
    }
    {
        Questions q;
        // With No the matter ends at the one box, and no save dialog follows.
        q.answer = OZO_Answer::kIdNo;
        board.failAt = FakeClipboard::kSet;
        v->OnCommand(kCopy);
        ASSERT_EQ(q.asked.size(), 1u);
        EXPECT_EQ(q.asked[0].text, "Unable to set Clipboard data. Do you want to save bitmap");
        // The low four bits tell which buttons the box has; the mask leaves out the other flags.
        EXPECT_EQ(q.asked[0].flags & 0xF, OZO_Question::kYesNo);
        EXPECT_FALSE(board.open);
    }
    {
        // Yes: the save dialog starts at "FailedClipboard.bmp"; the chosen file gets the BMP.
        Questions q;
        q.answer = OZO_Answer::kIdYes;
        q.path = scratch / "saved.bmp";
        // board.failAt is still kSet from the block before, so this copy fails at the same step.
        v->OnCommand(kCopy);
        ASSERT_EQ(q.asked.size(), 2u);
        EXPECT_EQ(q.asked[1].kind, OZO_Question::SaveFile);
        EXPECT_EQ(q.asked[1].path, "FailedClipboard.bmp");
        EXPECT_EQ(q.asked[1].defaultExtension, "BMP");
        EXPECT_EQ(FileBytes(q.path), BitmapFileBytes(*v->Bitmap()));
    }
    {
        // Cancelled save: nothing written; a file that cannot be created: "Cannot write bitmap".
        Questions q;
        q.answer = OZO_Answer::kIdYes;
        q.saveAnswer = OZO_Answer::kIdCancel;
        q.path = scratch / "never.bmp";
        v->OnCommand(kCopy);
        EXPECT_FALSE(std::filesystem::exists(q.path));
        q.saveAnswer = OZO_Answer::kIdOk;
        q.path = scratch / "no-folder/x.bmp";
        v->OnCommand(kCopy);
        // The cancelled save asked two questions, the box and the dialog. The second copy asked
        // those again and then showed the error, which makes five in all.
        ASSERT_EQ(q.asked.size(), 5u);
        EXPECT_EQ(q.asked.back().text, "Cannot write bitmap");
    }
}

TEST(ViewerCopy, WriteBitmapFileStatuses) {
    ozotest::ScratchFolder scratch;
    OZO_BMP bitmap(3, 2, 24, false, 0);
    // 340 is the status when the file cannot be created, here because its folder does not exist;
    // 390 below is the status when writing fails.
    EXPECT_EQ(WriteBitmapFile(scratch / "none/a.bmp", bitmap), 340);
    ASSERT_EQ(WriteBitmapFile(scratch / "a.bmp", bitmap), 0);
    const QByteArray file = FileBytes(scratch / "a.bmp");
    // A row of 3 pixels takes 9 bytes, padded to 12. At 24 bits there is no palette, so the pixels
    // start right after the headers, at 54.
    EXPECT_EQ(file.size(), 14 + 40 + 12 * 2);
    EXPECT_EQ(U32(file, 10), 54u);
    // On Linux this device opens normally but fails every write as if the disk were full. Systems
    // without it skip the check.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(WriteBitmapFile("/dev/full", bitmap), 390);
    }
    // A disk that fills during a larger save: the failure is reported and the old file stays whole.
    OZO_BMP larger(300, 200, 24, false, 0);
    {
        // The larger bitmap needs 300 * 200 * 3 = 180000 bytes of pixels, far above the limit of
        // 4096. The inner scope lifts the limit before the old file is read back.
        ozotest::FileSizeLimit full(4096);
        ASSERT_TRUE(full.Applied());
        EXPECT_EQ(WriteBitmapFile(scratch / "a.bmp", larger), 390);
    }
    EXPECT_EQ(FileBytes(scratch / "a.bmp"), file);
    // The folder holds one entry, so the failed save has left no partial or temporary file beside
    // the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), std::filesystem::directory_iterator{}), 1);
}

TEST(ViewerPrint, TheLayoutTable) {
    struct Case {
        int d, e, w, h;
        QRect expected;
    };
    // The picture d x e is the page and w x h the image, scaled to fit and centred. For 400 x 100
    // the height is 1000 * 100 / 400 = 250 and the top (500 - 250) / 2 = 125. For 100 x 400 the
    // width is 125 and the left edge 437.5, cut to 437. A side of zero gives an empty rectangle.
    const Case cases[] = {
        {1000, 500, 400, 100, QRect(0, 125, 1000, 250)},  // wide: the page's width
        {1000, 500, 100, 400, QRect(437, 0, 125, 500)},   // tall: the printable height
        {1000, 500, 200, 100, QRect(0, 0, 1000, 500)},    // same proportions
        {1000, 0, 200, 100, QRect()},
        {1000, 500, 200, 0, QRect()},
    };
    for (const Case& c : cases) EXPECT_EQ(PrintLayout(c.d, c.e, c.w, c.h), c.expected) << c.w << "x" << c.h;
    EXPECT_EQ(PrintTitle(QString(40, 'T')), QString(31, 'T'));
    EXPECT_EQ(PrintTitle("short"), "short");
}

// Pages and title of a PDF file written by Qt.
int PageCount(const QByteArray& pdf) {
    int pages = 0;
    // The text searched for is 11 characters long and also begins "/Type /Pages", the node that
    // lists the pages; the character after it tells the two apart.
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        if (pdf.mid(at + 11, 1) != "s") ++pages;
    return pages;
}

TEST(ViewerPrint, PrintsOnePageNamedByTheFirst31Characters) {
    ozotest::ScratchFolder scratch;
    auto v = OpenViewer(MakeImage<uint8_t>(2, 3, 2, {10, 20, 30, 40, 50, 60}));
    v->caption = "0123456789012345678901234567890123456789";
    const std::string pdf = scratch / "page.pdf";
    // Stands in for running a dialog: it turns the print dialog's own printer into a PDF writer
    // and accepts. Another kind of dialog gets 0, the value of Rejected. The lambda refers to
    // local variables, so it must be taken out again before they go.
    SetModalDialogRunner([&](QDialog& dialog) {
        auto* print = dynamic_cast<QPrintDialog*>(&dialog);
        if (!print) return 0;
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(QString::fromStdString(pdf));
        return int(QDialog::Accepted);
    });
    Questions q;
    v->OnCommand(kPrint);
    SetModalDialogRunner({});
    EXPECT_TRUE(q.asked.empty());
    const QByteArray bytes = FileBytes(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(PageCount(bytes), 1);
    // The document's title in UTF-16 (big-endian, with its mark) as Qt writes it.
    QByteArray title("\xFE\xFF", 2);
    // Each ASCII character becomes two bytes in UTF-16, a zero and then the character.
    for (const char c : std::string("0123456789012345678901234567890")) title.append('\0').append(c);
    EXPECT_TRUE(bytes.contains(title) || bytes.contains("(0123456789012345678901234567890)"));
    // The caption's 32nd character is "1" and must not follow the title. The literal is split
    // because "\01" would be read as a single octal escape.
    EXPECT_FALSE(bytes.contains(title + QByteArray("\0" "1", 2)));
    EXPECT_TRUE(v->isEnabled());
}

TEST(ViewerPrint, CancelledDialogAndCancelledPrinting) {
    ozotest::ScratchFolder scratch;
    auto v = OpenViewer(MakeImage<uint8_t>(2, 3, 2, {10, 20, 30, 40, 50, 60}));
    Questions q;
    SetModalDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    v->OnCommand(kPrint);
    SetModalDialogRunner({});
    // Cancelling the print dialog is no error: no box, nothing printed, the window usable.
    EXPECT_TRUE(q.asked.empty());
    EXPECT_TRUE(v->isEnabled());
    // A printer that cannot write still says so: "Printer error!".
    QPrinter bad;
    bad.setOutputFormat(QPrinter::PdfFormat);
    bad.setOutputFileName(QString::fromStdString(scratch / "no-folder/x.pdf"));
    // The folder does not exist, so the job cannot start; PrintOn returns -1 and shows its box
    // itself.
    EXPECT_EQ(v->PrintOn(bad), -1);
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0].text, "Printer error!");
    // The progress dialog's cancel aborts the job.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(scratch / "cancelled.pdf"));
    bool asked = false;
    // Called with the progress dialog while the job runs, which lets the test press cancel at a
    // known point; asked proves that the call took place.
    v->onPrintProgress = [&](QProgressDialog& progress) {
        asked = true;
        progress.cancel();
    };
    v->PrintOn(printer);
    EXPECT_TRUE(asked);
    // A cancelled job must leave no partly written PDF behind.
    EXPECT_FALSE(std::filesystem::exists(scratch / "cancelled.pdf"));
    EXPECT_TRUE(v->isEnabled());
}

}  // namespace
