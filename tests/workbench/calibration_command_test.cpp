// Spatial Calibration on a project with its view: the dialog run through the modal runner, the line
// measured on an 8-bit TIFF written by libtiff, and the project's and operands' calibration after OK.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <memory>

#include "operand_views/calibration_dialog.h"
#include "operand_views/calibration_window.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/operand_views/calibration_test_support.h"
#include "tests/workbench/doc_fixture.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/ozo_view.h"

namespace ozotest {
namespace {

using namespace calibration_ids;
using namespace calibration_test;

constexpr int kSpatialCalibration = 32927;

// A document with its project view and two operands of its own.
struct ViewedProject {
    ViewedProject() : view(doc, frame) {
        doc.SetFrame(&frame);
        auto a = std::make_unique<CountingOperand>(1, Cell(0, 0));
        auto b = std::make_unique<CountingOperand>(2, Cell(1, 0));
        first = a.get();
        second = b.get();
        doc.OpdManager().AddOperandForTesting(std::move(a));
        doc.OpdManager().AddOperandForTesting(std::move(b));
    }
    COzoDoc doc;
    FakeFrame frame;
    COzoView view;
    CountingOperand* first = nullptr;
    CountingOperand* second = nullptr;
};

class CalibrationCommand : public DocTest {
protected:
    void TearDown() override {
        SetModalDialogRunner({});
        DocTest::TearDown();
    }
};

// The user measures 100 pixels on the picture, types 5 and chooses 0.001 m: 0.05 units per pixel,
// 5e-05 metres per pixel for the project and its operands.
TEST_F(CalibrationCommand, MeasuredLineCalibratesTheProjectAndItsOperands) {
    WriteFlatTiff(PathUtf8("plate.tif"), 160, 90, 8, 40);
    ViewedProject p;
    Answer(OZO_Answer::kIdOk, PathUtf8("plate.tif"));
    QString presetLength, presetCount;
    SetModalDialogRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<OZO_CalibDlg&>(d);
        dialog.show();
        presetLength = dialog.Edit(kLength)->text();
        presetCount = dialog.Edit(kPixelCount)->text();
        Button(dialog, kFromImage)->click();
        QApplication::processEvents();
        OZO_CalibImg* window = dialog.CalibrationWindow();
        if (!window) return int(QDialog::Rejected);
        RightDrag(*window, {10, 20}, {109, 20});
        dialog.Edit(kLength)->setText("5");
        dialog.UnitsList()->setCurrentRow(UnitRow(*dialog.UnitsList(), "0.001"));
        Button(dialog, kOk)->click();
        return dialog.result();
    });
    ASSERT_TRUE(p.doc.OnCommand(kSpatialCalibration));
    EXPECT_EQ(presetLength, "0");
    EXPECT_EQ(presetCount, "1");
    EXPECT_EQ(p.doc.Settings().UnitsPerPixel(), 5.0 / 100.0);
    EXPECT_EQ(p.doc.Settings().MetersPerUnit(), 0.001);
    EXPECT_EQ(p.doc.Settings().Calibrated(), 1);
    for (CountingOperand* o : {p.first, p.second}) {
        EXPECT_DOUBLE_EQ(o->MetresPerPixel(), 5.0 / 100.0 * 0.001);
        EXPECT_EQ(o->ProjectCalibrated(), 1);
    }
    EXPECT_DOUBLE_EQ(p.doc.OpdManager().MetresPerPixel(), 5e-05);
    EXPECT_TRUE(p.doc.IsModified());
    EXPECT_TRUE(BoxTexts().empty());
}

// A calibrated project presets one pixel, its units per pixel and its unit; Cancel changes nothing.
TEST_F(CalibrationCommand, ACalibratedProjectPresetsTheDialogAndCancelKeepsIt) {
    ViewedProject p;
    p.doc.ApplyCalibration(40, 2.0, "0.001");
    p.doc.SetModifiedFlag(false);
    QString length, count, unit;
    SetModalDialogRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<OZO_CalibDlg&>(d);
        dialog.OnInitDialog();
        length = dialog.Edit(kLength)->text();
        count = dialog.Edit(kPixelCount)->text();
        if (dialog.UnitsList()->currentItem()) unit = dialog.UnitsList()->currentItem()->text();
        dialog.Edit(kLength)->setText("7");
        Button(dialog, kCancel)->click();
        return dialog.result();
    });
    p.doc.OnSpatialCalibration();
    EXPECT_EQ(length, "0.05");
    EXPECT_EQ(count, "1");
    EXPECT_EQ(unit, "0.001");
    EXPECT_EQ(p.doc.Settings().UnitsPerPixel(), 0.05);
    EXPECT_EQ(p.doc.Settings().MetersPerUnit(), 0.001);
    EXPECT_FALSE(p.doc.IsModified());
}

// OK on the preset dialog keeps the calibration as it was.
TEST_F(CalibrationCommand, OkOnThePresetKeepsTheCalibration) {
    ViewedProject p;
    p.doc.ApplyCalibration(3, 1.0, "1e-06");
    const double before = p.doc.Settings().UnitsPerPixel();
    SetModalDialogRunner([&](QDialog& d) {
        d.show();
        Button(d, kOk)->click();
        return d.result();
    });
    p.doc.OnSpatialCalibration();
    EXPECT_EQ(p.doc.Settings().UnitsPerPixel(), before);
    EXPECT_EQ(p.doc.Settings().MetersPerUnit(), 1e-06);
    EXPECT_EQ(p.doc.Settings().Calibrated(), 1);
}

}  // namespace
}  // namespace ozotest
