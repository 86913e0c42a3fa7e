// The pixel editor: its cell texts, Store, saves and the ways it closes.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/image.h"
#include "operand_views/gamma_dialog.h"
#include "operand_views/image_edit.h"
#include "operand_views/neighbourhood_dialog.h"
#include "operands/image_operand.h"
#include "platform/qt/question_dialogs.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"
#include "tests/platform/whole_texts.h"

using namespace pixel_editor_ids;
using OZOengine::OZO_Image;

namespace {

// The kernel designer's stand-in: records the messages posted to it.
class FakeOwner : public ozo::MessageTarget<QWidget> {
public:
    // Keeps the message number only; the tests compare which messages came and in what order.
    intptr_t OnMessage(uint32_t message, uint64_t, int64_t) override {
        received.push_back(message);
        return 0;
    }
    std::vector<uint32_t> received;
};

// An operand of the type, its pixels from the function, with a grey palette as the designer makes it.
template <class T, class F>
std::unique_ptr<OZO_ImgDoc> MakeDocument(int type, int w, int h, F value) {
    auto doc = std::make_unique<OZO_ImgDoc>(OZO_Rect{0, 0, 120, 90}, w, h, type, true);
    // T has to be the pixel type that belongs to type, as the store's bytes are written through
    // it. The pointer is used only between Pin and Unpin.
    auto* p = reinterpret_cast<T*>(doc->Image()->store->Pin());
    for (int64_t i = 0; i < int64_t(w) * h; ++i) p[i] = T(value(i));
    doc->Image()->store->Unpin();
    // The pixels were written behind the image's back, so it is told before the palettizer is
    // rebuilt from it; otherwise its cached extremes could be those of the old pixels.
    doc->Image()->PixelsChanged();
    doc->RebuildPalettizer(*doc->Image());
    // An RGB24 image holds its colours itself, so it gets no table of greys.
    if (type != OZOengine::IMG_RGB24) {
        EXPECT_EQ(doc->Palettizer()->ResizeTable(256), 0);
        EXPECT_EQ(doc->Palettizer()->SetGreyPalette(), 0);
    }
    return doc;
}

// Row by row from the top, so pixel (x, y) is at y * width + x; the tests below compute their
// indexes from this order.
std::vector<double> Pixels(const OZO_Image& image) {
    std::vector<double> v;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) v.push_back(image.GetPixelValue(x, y).ToDouble());
    return v;
}

TEST(PixelEditorRules, CellTextsReadBackAsThePixelsValues) {
    TestApplication();
    struct Case {
        int type;
        double value;  // every pixel
        const char* text;
    };
    // The text is the shortest that gives the value back in its own type: 1/3 needs sixteen digits
    // as a double, while a float made from 0.1 shows as 0.1 and not as the longer double it widens
    // to.
    const Case cases[] = {
        {OZOengine::IMG_DOUBLE, 12.5, "12.5"},
        {OZOengine::IMG_DOUBLE, 1e-05, "1e-05"},
        {OZOengine::IMG_DOUBLE, 1.2e-05, "1.2e-05"},
        {OZOengine::IMG_DOUBLE, 1.0 / 3.0, "0.3333333333333333"},
        {OZOengine::IMG_DOUBLE, -2.5e300, "-2.5e+300"},
        {OZOengine::IMG_FLOAT, 0.1, "0.1"},
        {OZOengine::IMG_GREY8, 200, "200"},
        {OZOengine::IMG_GREY16, 65535, "65535"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_ImgDoc> doc;
        // The element type has to match the image type, so a template instance is chosen for each.
        switch (c.type) {
            case OZOengine::IMG_DOUBLE: doc = MakeDocument<double>(c.type, 2, 2, [&](int64_t) { return c.value; }); break;
            case OZOengine::IMG_FLOAT: doc = MakeDocument<float>(c.type, 2, 2, [&](int64_t) { return c.value; }); break;
            case OZOengine::IMG_GREY8: doc = MakeDocument<uint8_t>(c.type, 2, 2, [&](int64_t) { return c.value; }); break;
            default: doc = MakeDocument<uint16_t>(c.type, 2, 2, [&](int64_t) { return c.value; }); break;
        }
        const std::string text = pixel_editor::CellValueText(*doc->Image(), 1, 1);
        EXPECT_EQ(text, c.text) << c.text;
        // Read as the neighbourhood dialog reads its cells, the text gives the pixel back.
        const double read = ParseCellText(QString::fromStdString(text)).first;
        const double pixel = doc->Image()->GetPixelValue(1, 1).ToDouble();
        // A float pixel is stored as a float again.
        if (c.type == OZOengine::IMG_FLOAT) EXPECT_EQ(float(read), float(pixel)) << c.text;
        else EXPECT_EQ(read, pixel) << c.text;
        // The four neighbours just outside the 2 x 2 image have no pixel and give an empty text,
        // not a zero.
        for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}})
            EXPECT_EQ(pixel_editor::CellValueText(*doc->Image(), x, y), "") << x << "," << y;
    }
    // A colour pixel 10, 20, 30: its three values, and a complex one its two parts.
    auto rgb = MakeDocument<uint8_t>(OZOengine::IMG_RGB24, 1, 1, [](int64_t) { return 0; });
    uint8_t* planes = rgb->Image()->store->Pin();
    // With a single pixel the first three bytes are its three colour values.
    planes[0] = 10, planes[1] = 20, planes[2] = 30;
    rgb->Image()->store->Unpin();
    EXPECT_EQ(pixel_editor::CellValueText(*rgb->Image(), 0, 0), "10;20;30");
    OZO_ImgDoc complex(OZO_Rect{0, 0, 120, 90}, 1, 1, OZOengine::IMG_COMPLEX, true);
    auto* parts = reinterpret_cast<double*>(complex.Image()->store->Pin());
    parts[0] = 1.5, parts[1] = -0.1;
    complex.Image()->store->Unpin();
    const std::string text = pixel_editor::CellValueText(*complex.Image(), 0, 0);
    // A comma parts the two halves of a complex value and semicolons part colours, so the kind of
    // value can be told from the text alone.
    EXPECT_EQ(text, "1.5,-0.1");
    EXPECT_EQ(ParseCellText(QString::fromStdString(text)), std::pair(1.5, -0.1));
}

TEST(PixelEditorRules, OnlyWholeNumbersPassAsTypedCells) {
    // A cell holds one number, two parted by a comma, or three parted by semicolons; other counts
    // fail, and so does a part that is empty or has trailing letters. Blanks around the number are
    // allowed. Infinity passes while nan does not.
    const std::pair<const char*, bool> texts[] = {
        {"0.25", true},        {" -1e-05 ", true},  {"+3", true},          {"1.5,-0.1", true}, {"50;60;70", true},
        {"inf", true},         {"0.0324626.25", false}, {"", false},       {"  ", false},      {"abc", false},
        {"0.5x", false},       {"1,", false},       {",1", false},         {"1,2,3", false},   {"1;2", false},
        {"1;2;3;4", false},    {"nan", false},      {"1;2;x", false},
    };
    for (const auto& [text, number] : texts) EXPECT_EQ(pixel_editor::IsCellNumber(text), number) << '"' << text << '"';
}

TEST(PixelEditorRules, TifPathLosesItsExtensionAndGammaNeedsItsPalette) {
    // The results fit taking off .tif first and then .tiff, once each and in lower case only:
    // k.tiff.tif loses both and becomes k, while k.tif.tiff loses just .tiff and stays k.tif.
    const std::pair<const char*, const char*> paths[] = {
        {"/d/k.tiff", "/d/k"}, {"/d/k.tif", "/d/k"},     {"/d/k", "/d/k"},         {"/d/k.TIF", "/d/k.TIF"},
        {"k.tiff.tif", "k"},   {"k.tif.tiff", "k.tif"}, {".tif", ""},             {"k.tifx", "k.tifx"},
    };
    for (const auto& [chosen, base] : paths) EXPECT_EQ(pixel_editor::TifBasePath(chosen), base) << chosen;
    struct Case {
        int code, bits;
        bool applies;
    };
    // Whether gamma applies depends on the pair and not on the palette code alone: code 4 has it
    // at 24 bits but not at 8.
    const Case cases[] = {{2, 8, true}, {9, 64, true}, {4, 24, true}, {0, 24, true}, {4, 8, false}, {3, 64, false}, {10, 1, false}};
    for (const Case& c : cases) EXPECT_EQ(pixel_editor::GammaApplies(c.code, c.bits), c.applies) << c.code << " " << c.bits;
}

TEST(PixelEditorRules, SmallPicturesOpenEnlargedAndPointsMapBackToTheirPixel) {
    struct Side {
        int w, h, side;
    };
    // A 5 x 5 kernel's cells are 40 screen pixels; wide or tall pictures fit the longer side.
    const Side sides[] = {{5, 5, 40}, {1, 1, 40}, {9, 9, 26}, {11, 3, 21}, {3, 48, 5}, {240, 10, 1}, {2000, 2000, 1}, {0, 5, 1}};
    // The side is 240 divided by the longer side, rounded down and kept within 1 to 40: 9 gives
    // 26, 11 gives 21, 5 would give 48 and is cut to 40, 2000 would give 0 and becomes 1. A
    // picture with an empty side gets 1.
    for (const Side& c : sides) EXPECT_EQ(pixel_editor::CellSide(c.w, c.h), c.side) << c.w << " x " << c.h;
    struct Point {
        QPoint displayed;
        int side;
        QPoint pixel;
    };
    const Point points[] = {{{0, 0}, 40, {0, 0}},     {{39, 39}, 40, {0, 0}}, {{40, 79}, 40, {1, 1}},
                            {{-1, 0}, 40, {-1, 0}},   {{-40, -41}, 40, {-1, -2}}, {{199, 5}, 40, {4, 0}},
                            {{7, 3}, 1, {7, 3}},      {{-1, -1}, 1, {-1, -1}}};
    // The division rounds down and not toward zero: -1 / 40 has to give pixel -1 and -41 / 40
    // pixel -2. Plain integer division would give 0 for the first and take a point left of the
    // picture for its first column.
    for (const Point& c : points)
        EXPECT_EQ(pixel_editor::PixelAt(c.displayed, c.side), c.pixel) << c.displayed.x() << "," << c.displayed.y();
}

// The fixture opens an editor on an image it owns and answers the questions from two queues,
// savePaths for file names and yes for yes/no boxes. An empty queue means Cancel or No, so a test
// that prepares nothing has its editor close without a file being written.
class PixelEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(dir.isValid());
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q);
            OZO_Answer a;
            if (q.kind == OZO_Question::SaveFile) {
                if (savePaths.empty()) return a;  // Cancel
                a.button = OZO_Answer::kIdOk;
                a.path = savePaths.front();
                // A path is used up once given, so a second file question gets the next one or
                // Cancel.
                savePaths.erase(savePaths.begin());
                return a;
            }
            // The low four bits of the flags say which buttons the box has; the bits above them,
            // such as the 0x10 seen in the closing question, must not disturb the comparison.
            a.button = (q.flags & 0xF) == OZO_Question::kYesNo ? (yes.empty() ? OZO_Answer::kIdNo : yes.front())
                                                                : OZO_Answer::kIdOk;
            if ((q.flags & 0xF) == OZO_Question::kYesNo && !yes.empty()) yes.erase(yes.begin());
            return a;
        });
    }
    void TearDown() override {
        // Both hooks may hold references into the fixture or the test body, so they are removed
        // before those go away.
        SetQuestionHook({});
        SetModalDialogRunner({});
        // Takes an editor that is still open along with it, while the owner and the other members
        // still exist.
        doc.reset();
    }
    // A 7 x 7 double image whose values have more digits than "%g" shows.
    void Open(int w = 7, int h = 7) {
        // The values are i / 3 + 1e-7 and grow with the index, so no two pixels are alike and the
        // last one is the maximum.
        doc = MakeDocument<double>(OZOengine::IMG_DOUBLE, w, h, [](int64_t i) { return double(i) / 3.0 + 1e-7; });
        ASSERT_EQ(doc->OpenPixelEditor(&owner, QStringLiteral("Kernel")), 0);
        editor = PixelEditorOf(*doc);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(doc->EditorOpen());
        QApplication::processEvents();
    }
    // The viewport point over image pixel (x, y).
    QPoint Over(int x, int y) const { return editor->ViewportPointOf(x, y); }
    void ClickAt(int x, int y) {
        // The move comes first, as it is the move that makes the editor take this pixel as its
        // current point.
        QTest::mouseMove(editor->viewport(), Over(x, y));
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, Over(x, y));
        QApplication::processEvents();
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    bool Closed() {
        // Closing may finish in a later event, so events run before the document is asked whether
        // it still has an editor.
        QApplication::processEvents();
        return doc->EditorWindow() == nullptr;
    }

    QApplication* app = TestApplication();  // before the widgets below
    QTemporaryDir dir;
    FakeOwner owner;
    std::unique_ptr<OZO_ImgDoc> doc;
    // Turns null when the editor is destroyed, so tests can check its deletion without touching a
    // dead object.
    QPointer<OZO_ImgEdit> editor;
    std::vector<OZO_Question> asked;
    std::vector<std::string> savePaths;
    std::vector<int> yes;
};

TEST_F(PixelEditorTest, OpensWithItsMenuAndTheNeighbourhoodOfTheMouse) {
    Open();
    EXPECT_EQ(editor->windowTitle(), "Kernel");
    std::vector<QString> texts;
    for (QAction* top : editor->MenuBar()->actions()) {
        texts.push_back(top->text());
        if (top->menu())
            for (QAction* a : top->menu()->actions()) texts.push_back(a->text() + " " + a->data().toString());
    }
    // Menu entries carry their command id as data, added here to the text; the two top-level items
    // are listed by text alone.
    EXPECT_EQ(texts, (std::vector<QString>{"&File", "Save TIF as 64-bit Double 32945", "Save TIF as 32 bit Float 32946", "&Gamma"}));
    EXPECT_TRUE(editor->Action(kGamma)->isEnabled());
    ASSERT_NE(editor->Dialog(), nullptr);
    EXPECT_TRUE(editor->Dialog()->isVisible());

    QTest::mouseMove(editor->viewport(), Over(1, 2));
    EXPECT_EQ(editor->CurrentPoint(), QPoint(1, 2));
    // Centre (1, 2): column -1 and row 0's left are outside.
    EXPECT_EQ(editor->Dialog()->Cell(0)->text(), "");
    // Cell i of the 5 x 5 grid shows pixel (x + i % 5 - 2, y + i / 5 - 2) around the current point
    // (x, y). With (1, 2), cell 0 is (-1, 0), cell 12 the centre and cell 24 is (3, 4).
    EXPECT_EQ(editor->Dialog()->Cell(12)->text().toStdString(), pixel_editor::CellValueText(*doc->Image(), 1, 2));
    EXPECT_EQ(editor->Dialog()->Cell(24)->text().toDouble(), doc->Image()->GetPixelValue(3, 4).ToDouble());
    // Labels 1041 and 1009 show the x and the y of the current point.
    EXPECT_EQ(editor->Dialog()->findChild<QLabel*>("1041")->text(), "1");
    EXPECT_EQ(editor->Dialog()->findChild<QLabel*>("1009")->text(), "2");
}

TEST_F(PixelEditorTest, NeighbourhoodCellsShowTheirWholeValues) {
    // The longest texts of each kind: 17 digits and a three-digit exponent, a float's 9 digits.
    const double doubles[] = {0.0820849986238, -2.2250738585072014e-308, -1.0 / 3.0, 123456789.12345679};
    const float floats[] = {0.0820849986238f, -1.17549435e-38f, -1.0f / 3.0f, 3.40282347e+38f};
    for (const int type : {OZOengine::IMG_DOUBLE, OZOengine::IMG_FLOAT}) {
        SCOPED_TRACE(type);
        if (type == OZOengine::IMG_DOUBLE)
            doc = MakeDocument<double>(type, 4, 4, [&](int64_t i) { return doubles[i % 4]; });
        else
            doc = MakeDocument<float>(type, 4, 4, [&](int64_t i) { return floats[i % 4]; });
        ASSERT_EQ(doc->OpenPixelEditor(&owner, QStringLiteral("Long values")), 0);
        editor = PixelEditorOf(*doc);
        QApplication::processEvents();
        OZO_NeigWrDlg* dialog = editor->Dialog();
        // Taken before the mouse reaches the picture, while the long values are not yet called for
        // by a move.
        const QSize opened = dialog->size();
        // Around (2, 2) the grid covers 0 to 4 both ways, so the whole 4 x 4 image is in it and
        // its last row and column stay empty.
        QTest::mouseMove(editor->viewport(), Over(2, 2));
        QApplication::processEvents();
        EXPECT_EQ(dialog->Cell(0)->text().toStdString(), pixel_editor::CellValueText(*doc->Image(), 0, 0));
        for (int i = 0; i < 25; ++i) EXPECT_TRUE(ShowsWholeText(*dialog->Cell(i))) << i;
        // Sized for the type when it opened: moving over the values does not change its size.
        EXPECT_EQ(dialog->size(), opened);
        ExpectWholeLabelsAndButtons(*dialog);
        editor->close();
        // The question about saving gets No from the hook, as the yes queue is empty, so the
        // editor really closes and the next type can open its own.
        ASSERT_TRUE(Closed());
    }
}

TEST_F(PixelEditorTest, TheNeighbourhoodDialogStaysOnTheScreen) {
    // Bytes: a dialog narrow enough for the test screen beside the editor.
    doc = MakeDocument<uint8_t>(OZOengine::IMG_GREY8, 7, 7, [](int64_t i) { return i; });
    ASSERT_EQ(doc->OpenPixelEditor(&owner, QStringLiteral("Bytes")), 0);
    editor = PixelEditorOf(*doc);
    QApplication::processEvents();
    OZO_NeigWrDlg* dialog = editor->Dialog();
    const QRect area = editor->screen()->availableGeometry();
    // Room below and right of the editor: its top-left at the editor's bottom-right.
    editor->move(area.topLeft());
    // Activating the editor is what places its dialog. The event is sent by hand, so the result
    // does not depend on the window system giving it the focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(editor, &activate);
    // QRect counts its bottom-right corner as the last pixel inside, so the two frames share
    // exactly that one pixel.
    EXPECT_EQ(dialog->frameGeometry().topLeft(), editor->frameGeometry().bottomRight());
    // The editor at the screen's bottom-right: the dialog beside it, wholly on the screen.
    editor->move(area.bottomRight() - QPoint(editor->frameGeometry().width(), editor->frameGeometry().height()));
    QApplication::sendEvent(editor, &activate);
    EXPECT_TRUE(area.contains(dialog->frameGeometry())) << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
    // With no room below and to the right, the dialog has to move to another side and must not
    // cover the picture being edited.
    EXPECT_FALSE(dialog->frameGeometry().intersects(editor->frameGeometry()));
}

TEST_F(PixelEditorTest, AKernelOpensWithItsWholePictureAndItsMenu) {
    // Three shapes with cell sides 40, 26 and 6, giving pictures of 200 x 200, 26 x 234 and 240 x
    // 18; the narrow one leaves the width of the window to the menu.
    for (const QSize size : {QSize(5, 5), QSize(1, 9), QSize(40, 3)}) {
        SCOPED_TRACE(size.width());
        Open(size.width(), size.height());
        const QSize shown = editor->viewport()->size();
        const QSize picture(editor->DisplayedWidth(), editor->DisplayedHeight());
        EXPECT_GE(shown.width(), picture.width());
        EXPECT_GE(shown.height(), picture.height());
        EXPECT_FALSE(editor->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(editor->verticalScrollBar()->isVisible());
        EXPECT_GE(editor->width(), editor->MenuBar()->sizeHint().width());
        EXPECT_GE(editor->MenuBar()->height(), editor->MenuBar()->sizeHint().height());
        // The picture's last pixel is painted, not the grey around it.
        const QImage painted = editor->viewport()->grab().toImage();
        EXPECT_NE(painted.pixelColor(picture.width() - 1, picture.height() - 1), QColor(192, 192, 192));
        // Beyond it, the grey (when the window is larger than the picture).
        const QPoint beyond(picture.width() + 1, picture.height() + 1);
        // The point lies outside the viewport when the window fits the picture closely; reading a
        // pixel there would be invalid.
        if (painted.rect().contains(beyond)) {
            EXPECT_EQ(painted.pixelColor(beyond), QColor(192, 192, 192));
        }
        // Enlarged by whole steps: every pixel a square of the same side.
        EXPECT_EQ(picture, size * editor->CellSide());
        editor->close();
        ASSERT_TRUE(Closed());
    }
}

// Cancel gives the edits up: the image is unchanged and the cells show its values again.
TEST_F(PixelEditorTest, CancelShowsTheImagesValuesAgain) {
    Open();
    // Kept as numbers and compared exactly, so even a store that rounds a pixel slightly would
    // show.
    const std::vector<double> before = Pixels(*doc->Image());
    ClickAt(3, 3);
    ASSERT_TRUE(editor->Editing());
    OZO_NeigWrDlg& dialog = *editor->Dialog();
    const QString shown = dialog.Cell(12)->text();
    // Changes the text of the cell only; the image takes nothing from the grid until Store.
    dialog.Cell(12)->setText(QStringLiteral("5"));
    dialog.findChild<QPushButton*>(QString::number(neighbourhood_ids::kCancel))->click();
    // The grid shows the block again (until the mouse moves).
    EXPECT_EQ(dialog.Cell(12)->text(), shown);
    EXPECT_EQ(dialog.Cell(12)->text().toStdString(), pixel_editor::CellValueText(*doc->Image(), 3, 3));
    QApplication::processEvents();
    EXPECT_FALSE(editor->Editing());
    EXPECT_EQ(Pixels(*doc->Image()), before);
}

TEST_F(PixelEditorTest, StoreOfOneEditedCellChangesOnlyIt) {
    Open();
    const std::vector<double> before = Pixels(*doc->Image());
    // With 49 pixels the old maximum is 48 / 3 + 1e-7, just above 16, so 100.25 has to become the
    // new one.
    const double oldMaximum = doc->Image()->GetMaxValue().ToDouble();
    ClickAt(3, 3);
    ASSERT_TRUE(editor->Editing());
    // The picture stays in sight while its block is edited.
    EXPECT_TRUE(editor->isVisible());
    OZO_NeigWrDlg& dialog = *editor->Dialog();
    // 100.25 is exact in binary, so it can be compared with == after the trip through the text.
    dialog.Cell(12)->setText(QStringLiteral("100.25"));
    // Button 1044 is Store.
    dialog.findChild<QPushButton*>("1044")->click();
    // The grid shows the stored block (until the mouse moves).
    EXPECT_EQ(dialog.Cell(12)->text(), "100.25");
    QApplication::processEvents();
    EXPECT_FALSE(editor->Editing());
    EXPECT_TRUE(editor->isVisible());

    const std::vector<double> after = Pixels(*doc->Image());
    for (size_t i = 0; i < after.size(); ++i) {
        // Cell 12 is the clicked pixel (3, 3), at index 3 * 7 + 3 = 24 in a row of seven.
        if (i == 3 * 7 + 3) EXPECT_EQ(after[i], 100.25);
        else EXPECT_EQ(after[i], before[i]) << "pixel " << i;  // bit for bit, not re-read from a text
    }
    // The cached extremes and the palette range follow the new pixel.
    EXPECT_GT(100.25, oldMaximum);
    EXPECT_EQ(doc->Image()->GetMaxValue().ToDouble(), 100.25);
    EXPECT_EQ(doc->Palettizer()->RangeMaximum().ToDouble(), 100.25);
}

// A cell shows its pixel whole and selected, so that what is typed replaces it and is stored as
// typed; a text that is no number is refused by name and stores nothing; the read-out follows Store.
TEST_F(PixelEditorTest, TypedCellsReplaceTheWholeValueOrAreRefused) {
    // All pixels share one value that needs sixteen digits, so a cell shortened to six digits
    // would be noticed wherever it is.
    doc = MakeDocument<double>(OZOengine::IMG_DOUBLE, 5, 5, [](int64_t) { return 0.04168281178978386; });
    ASSERT_EQ(doc->OpenPixelEditor(&owner, QStringLiteral("Kernel")), 0);
    editor = PixelEditorOf(*doc);
    editor->show();
    QApplication::processEvents();
    ClickAt(2, 2);
    ASSERT_TRUE(editor->Editing());
    OZO_NeigWrDlg& dialog = *editor->Dialog();
    OZO_DlgItemEdit* centre = dialog.Cell(12);
    OZO_DlgItemEdit* right = dialog.Cell(13);
    // Clicked into, as a user does: the whole exact text, all of it selected.
    const QPoint inside(centre->width() - 6, centre->height() / 2);
    // The click lands near the right end of the cell, where a plain edit box would just set the
    // cursor; the whole text has to be selected all the same.
    QTest::mouseClick(centre, Qt::LeftButton, {}, inside);
    EXPECT_EQ(centre->text(), "0.04168281178978386");
    EXPECT_EQ(centre->selectedText(), centre->text());
    // No clearing first: the typed characters replace the selection, otherwise they would be added
    // to the old digits.
    QTest::keyClicks(centre, QStringLiteral("0.25"));
    EXPECT_EQ(centre->text(), "0.25");
    // Reached by Tab: the whole text again, nothing rounded by the key's release.
    QTest::keyClick(centre, Qt::Key_Tab);
    EXPECT_EQ(right->text(), "0.04168281178978386");
    EXPECT_EQ(right->selectedText(), right->text());
    // Two decimal points make this no number, though a reader that stops at the first bad
    // character would accept its start.
    QTest::keyClicks(right, QStringLiteral("0.0324626.25"));

    const std::vector<double> before = Pixels(*doc->Image());
    asked.clear();
    dialog.findChild<QPushButton*>("1044")->click();
    ASSERT_EQ(asked.size(), 1u);
    // The message gives image coordinates, not the cell number: cell 13 is one to the right of the
    // centre (2, 2).
    EXPECT_EQ(asked[0].text,
              "The cell of pixel x=3, y=2 holds \"0.0324626.25\", which is not a number: nothing was stored.");
    // The cell before it holds a valid 0.25, which is not stored either. The cells are checked
    // before the first pixel is written, so a refused Store leaves no half-edited image.
    EXPECT_EQ(Pixels(*doc->Image()), before);
    EXPECT_TRUE(editor->Editing());
    EXPECT_TRUE(right->isEnabled());
    // The refused text is selected, ready to be typed over without losing the rest of the edit.
    EXPECT_EQ(right->selectedText(), "0.0324626.25");

    QTest::keyClicks(right, QStringLiteral("-0.5"));
    dialog.findChild<QPushButton*>("1044")->click();
    // Still the one earlier message, so the second Store passed without a question.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(editor->Editing());
    const std::vector<double> after = Pixels(*doc->Image());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], i == 12 ? 0.25 : i == 13 ? -0.5 : 0.04168281178978386) << i;
    // The read-out names the clicked pixel with its stored value.
    EXPECT_TRUE(editor->StatusText().contains(QStringLiteral("0.25"))) << editor->StatusText().toStdString();
    // 0.0416828 is the old value at six digits; finding it would mean that the read-out still
    // shows the pixel as it was before Store.
    EXPECT_FALSE(editor->StatusText().contains(QStringLiteral("0.0416828"))) << editor->StatusText().toStdString();
}

TEST_F(PixelEditorTest, AClickOnAKernelCellEditsThatPixel) {
    Open(5, 5);
    const int side = editor->CellSide();
    // Cells must be large enough for the four corner points below to lie well apart within one
    // cell.
    ASSERT_GE(side, 20);
    EXPECT_EQ(editor->DisplayedWidth(), 5 * side);
    // Each click lands near a corner of its cell, not in its middle: the mapping, not luck.
    const QPoint corners[] = {{1, 1}, {side - 2, 1}, {1, side - 2}, {side - 2, side - 2}};
    const QPoint pixels[] = {{0, 0}, {4, 0}, {2, 3}, {4, 4}, {1, 2}};
    double value = 500;
    for (size_t k = 0; k < std::size(pixels); ++k) {
        const QPoint pixel = pixels[k];
        SCOPED_TRACE(pixel.x() * 10 + pixel.y());
        // Read again in each round, because the edits of earlier rounds stay in the image.
        const std::vector<double> before = Pixels(*doc->Image());
        // Goes from picture coordinates to viewport coordinates by taking off the scroll position,
        // without ViewportPointOf, so that the mapping under test is not also used to aim the
        // click.
        const QPoint at = QPoint(pixel.x() * side, pixel.y() * side) + corners[k % 4] - editor->GetDeviceScrollPosition();
        editor->show();
        QApplication::processEvents();
        QTest::mouseMove(editor->viewport(), at);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        ASSERT_TRUE(editor->Editing());
        EXPECT_EQ(editor->CurrentPoint(), pixel);
        // A new value for each round, so an edit that lands on an earlier pixel cannot go
        // unnoticed.
        value += 1;
        editor->Dialog()->Cell(12)->setText(QString::number(value));
        editor->Dialog()->findChild<QPushButton*>("1044")->click();
        const std::vector<double> after = Pixels(*doc->Image());
        for (size_t i = 0; i < after.size(); ++i) {
            if (int(i) == pixel.y() * 5 + pixel.x()) EXPECT_EQ(after[i], value);
            else EXPECT_EQ(after[i], before[i]) << "pixel " << i;
        }
    }
}

TEST_F(PixelEditorTest, ClicksStartEditingUpToOnePixelOutside) {
    Open(5, 4);
    const std::vector<double> before = Pixels(*doc->Image());
    struct Case {
        int x, y;
        bool editing;
        int editableCells;
    };
    // A click one pixel outside edits the cells inside; one further away does nothing.
    const Case cases[] = {{-1, 0, true, 6}, {2, 2, true, 20}, {5, 4, true, 4}, {0, 6, false, 0}};
    // The editable cells are those of the 5 x 5 block that fall inside the 5 x 4 image. At (-1, 0)
    // these are columns 0 to 1 and rows 0 to 2, so 6; at (2, 2) five columns and rows 0 to 3, so
    // 20; at (5, 4) columns 3 to 4 and rows 2 to 3, so 4.
    for (const Case& c : cases) {
        editor->show();
        QApplication::processEvents();
        ClickAt(c.x, c.y);
        EXPECT_TRUE(editor->isVisible()) << c.x;
        EXPECT_EQ(editor->Editing(), c.editing) << c.x;
        int editable = 0;
        for (int i = 0; i < 25; ++i) editable += editor->Dialog()->Cell(i)->isEnabled();
        EXPECT_EQ(editable, c.editableCells) << c.x << "," << c.y;
        // Storing what the grid shows writes nothing new.
        editor->Dialog()->findChild<QPushButton*>("1044")->click();
        EXPECT_TRUE(editor->isVisible());
        // Unedited cells must not alter their pixels, and in the last case Store is pressed with
        // no edit going on, which has to do nothing.
        EXPECT_EQ(Pixels(*doc->Image()), before);
    }
}

TEST_F(PixelEditorTest, ColourCellsKeepTheirOtherPixelsAndTakeThreeValues) {
    doc = MakeDocument<uint8_t>(OZOengine::IMG_RGB24, 3, 3, [](int64_t i) { return 7 * i + 1; });
    ASSERT_EQ(doc->OpenPixelEditor(&owner, QStringLiteral("Colour")), 0);
    editor = PixelEditorOf(*doc);
    QApplication::processEvents();
    std::vector<std::string> before;
    // Kept as cell texts because a colour pixel has three values that a single number cannot hold.
    for (int i = 0; i < 9; ++i) before.push_back(pixel_editor::CellValueText(*doc->Image(), i % 3, i / 3));
    ClickAt(1, 1);
    editor->Dialog()->Cell(12)->setText(QStringLiteral("50;60;70"));
    editor->Dialog()->Cell(13)->setText(QStringLiteral("9"));
    editor->Dialog()->findChild<QPushButton*>("1044")->click();
    for (int i = 0; i < 9; ++i) {
        // One number typed for a colour pixel goes to its three channels, so 9 becomes 9;9;9.
        // Pixel 4 is the clicked centre (1, 1) and pixel 5 is its right neighbour, cell 13.
        const std::string expected = i == 4 ? "50;60;70" : i == 5 ? "9;9;9" : before[size_t(i)];
        EXPECT_EQ(pixel_editor::CellValueText(*doc->Image(), i % 3, i / 3), expected) << i;
    }
}

TEST_F(PixelEditorTest, ClosingTheDialogMidEditGivesTheEditUp) {
    Open();
    ClickAt(2, 2);
    ASSERT_TRUE(editor->Editing());
    editor->Dialog()->Cell(12)->setText(QStringLiteral("5"));
    const std::vector<double> before = Pixels(*doc->Image());
    // Called through QDialog; as reject is virtual, an override in the dialog is still the one
    // that runs.
    static_cast<QDialog*>(editor->Dialog())->reject();
    QApplication::processEvents();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->Editing());
    EXPECT_EQ(Pixels(*doc->Image()), before);
    // Without its dialog a click no longer starts an edit.
    ClickAt(2, 2);
    EXPECT_TRUE(editor->isVisible());
    // An edit needs the dialog's grid, so with the dialog closed the editor just goes on showing
    // the picture.
    EXPECT_FALSE(editor->Editing());
}

TEST_F(PixelEditorTest, SavesWriteTheFileTheQuestionNames) {
    Open(3, 2);
    // "k.tiff" writes k.tif.
    savePaths = {Path("k.tiff").toStdString()};
    EXPECT_EQ(editor->OnSaveTifDouble(), 0);
    EXPECT_TRUE(QFile::exists(Path("k.tif")));
    EXPECT_FALSE(QFile::exists(Path("k.tiff")));
    EXPECT_TRUE(editor->Saved());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, OZO_Question::SaveFile);
    // The window title is offered as the file name.
    EXPECT_EQ(asked[0].path, "Kernel");
    EXPECT_EQ(asked[0].defaultExtension, "tif");
    // The file question is told not to ask about replacing, because the name written can differ
    // from the one chosen: k.tiff becomes k.tif. The editor asks itself, about the real name.
    EXPECT_FALSE(asked[0].confirmOverwrite);

    // Saving again over it asks about k.tif; No writes nothing.
    const auto written = std::filesystem::last_write_time(Path("k.tif").toStdString());
    const auto size = std::filesystem::file_size(Path("k.tif").toStdString());
    asked.clear();
    savePaths = {Path("k.tiff").toStdString()};
    yes = {OZO_Answer::kIdNo};
    EXPECT_NE(editor->OnSaveTifFloat(), 0);
    // First the file question, then the one about replacing k.tif, which gets No.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, Path("k.tif").toStdString() + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(std::filesystem::file_size(Path("k.tif").toStdString()), size);
    // The size alone could miss a rewrite of equal length, so the time of writing is compared as
    // well.
    EXPECT_EQ(std::filesystem::last_write_time(Path("k.tif").toStdString()), written);

    // A cancelled dialog saves nothing, not even under the window's title.
    asked.clear();
    const QString current = QDir::currentPath();
    // A file saved by mistake under the bare title would land in the current directory, so that is
    // moved into the temporary one, where the check below can find it; it is put back right after
    // the call.
    QDir::setCurrent(dir.path());
    EXPECT_NE(editor->OnSaveTifDouble(), 0);
    QDir::setCurrent(current);
    EXPECT_FALSE(QFile::exists(Path("Kernel.tif")));
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(PixelEditorTest, ClosingAsksToSaveAndStaysOpenWhenNothingWasSaved) {
    struct Case {
        const char* name;
        bool savedBefore;
        std::vector<int> answers;
        std::vector<std::string> paths;
        bool closes;
        const char* message;  // the last message shown, if any
    };
    // The directory "missing" is not created, so the save fails when the file is opened.
    const std::string bad = Path("missing/k").toStdString();
    const Case cases[] = {
        {"saved", true, {}, {}, true, nullptr},
        {"No", false, {OZO_Answer::kIdNo}, {}, true, "Do you want to save the resulting image?"},
        {"Yes, saved", false, {OZO_Answer::kIdYes}, {Path("c.tif").toStdString()}, true, nullptr},
        {"Yes, cancelled", false, {OZO_Answer::kIdYes}, {}, false, nullptr},
        {"Yes, fails", false, {OZO_Answer::kIdYes}, {bad + ".tif"}, false, "- cannot save file!"},
    };
    for (const Case& c : cases) {
        owner.received.clear();
        // A fresh document and editor for each case, since whether something was saved belongs to
        // the editor.
        Open();
        if (c.savedBefore) {
            savePaths = {Path("before.tif").toStdString()};
            ASSERT_EQ(editor->OnSaveTifDouble(), 0);
        }
        // Drops the file question of the save made beforehand, so that only what closing asks is
        // counted.
        asked.clear();
        yes = c.answers;
        savePaths = c.paths;
        editor->close();
        EXPECT_EQ(Closed(), c.closes) << c.name;
        // A saved editor closes without a question; the others ask first.
        EXPECT_EQ(asked.empty(), c.savedBefore) << c.name;
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].text, "Do you want to save the resulting image?");
            EXPECT_EQ(asked[0].flags, OZO_Question::kYesNo | 0x10);
        }
        if (c.message) {
            EXPECT_NE(asked.back().text.find(c.message), std::string::npos) << c.name;
        }
        if (std::string(c.name) == "Yes, fails") {
            // The system's reason on a line of its own.
            EXPECT_EQ(asked.back().text, bad + "- cannot save file!\n" + bad + ".tif: No such file or directory");
        }
        if (c.closes) {
            // The owner hears of the closing exactly once, and not at all while the editor stays
            // open.
            EXPECT_EQ(owner.received, std::vector<uint32_t>{ozo::UM_PIXEL_EDITOR_CLOSED}) << c.name;
            EXPECT_FALSE(doc->EditorOpen());
            // The document lets go of the window first and the object is deleted in a later event,
            // so the test waits for that.
            EXPECT_TRUE(ozotest::ProcessEventsUntil([&] { return editor.isNull(); })) << c.name;
        } else {
            EXPECT_TRUE(editor->isVisible()) << c.name;
            EXPECT_TRUE(owner.received.empty()) << c.name;
            // Closing after the failed save asks again; No closes.
            asked.clear();
            yes = {OZO_Answer::kIdNo};
            editor->close();
            // A refused close has to leave the editor in a state from which it can be closed
            // again.
            EXPECT_TRUE(Closed()) << c.name;
            EXPECT_EQ(asked.size(), 1u) << c.name;
        }
        doc.reset();
    }
    EXPECT_TRUE(QFile::exists(Path("c.tif")));
}

TEST_F(PixelEditorTest, GammaChangesTheOperandsPalette) {
    Open();
    std::vector<double> started;
    // Takes the place of the modal run: the callback gets the dialog, acts as the user would and
    // returns at once. The cast holds because the gamma dialog is the one that this menu item
    // opens.
    SetModalDialogRunner([&](QDialog& dialog) {
        auto& gamma = static_cast<OZO_GammaDlg&>(dialog);
        started.push_back(gamma.gamma);
        gamma.show();
        // Acts as Enter in the gamma box. 2.5 is exact as a float, so the palettizer's double can
        // be compared with it directly.
        gamma.OnEditEnter(2.5f);
        gamma.accept();
        return 1;
    });
    editor->Action(kGamma)->trigger();
    // The gamma travels as a posted message, so it reaches the palette only once events have run.
    QApplication::processEvents();
    EXPECT_EQ(started, std::vector<double>{1.0});
    EXPECT_EQ(doc->Palettizer()->Gamma(), 2.5);

    // A palette without gamma greys the item.
    ASSERT_EQ(doc->SetPalette(4), 0);
    // The palette was set on the document directly, so the menu is refreshed by hand.
    editor->UpdateGammaMenu();
    EXPECT_FALSE(editor->Action(kGamma)->isEnabled());
}

TEST_F(PixelEditorTest, DeletingTheOperandTakesItsOpenEditor) {
    Open();
    QPointer<OZO_NeigWrDlg> dialog = editor->Dialog();
    doc.reset();
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(dialog.isNull());
    // The message about closing is for an editor the user closes; when the operand itself goes,
    // the owner is not told.
    EXPECT_TRUE(owner.received.empty());
}

}  // namespace
