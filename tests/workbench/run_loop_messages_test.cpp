// The project view's messages other than the run steps, posted to the run loop as the viewer, the
// memory check, the calibration and the region selection post them; and the run buttons.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"

#include "operands/memory_manager.h"
#include "operands/palettizer.h"
#include "operations/catalogue/operation_catalogue.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;

uint64_t FloatBits(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

struct Messages : Project {
    Messages() {
        image = SeedImage(*this, 1, Cell(0, 0));
        operands.BeginTransaction();
        operands.RegisterOperand(std::make_unique<OZO_ValDoc>(2, OZOengine::PixelValue::Real(4), Cell(0, 1)));
    }
    void Post(uint32_t message, uint64_t wParam, int64_t lParam) {
        ozo::PostMessage(loop.get(), message, wParam, lParam);
        Flush();
    }
    OZO_ImgDoc* image = nullptr;
};

TEST(RunLoopMessages, ViewerMessagesChangeOnlyTheNamedImage) {
    struct Case {
        const char* name;
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
        int palette;       // the image's palette code afterwards
        double gamma;      // its gamma afterwards
        int lookUp;        // its look-up method afterwards (-1: what the palette or gamma brings)
        int refreshes;     // RefreshOperandDisplays calls
        int viewUpdates;   // UpdateAllViews calls
    };
    Messages probe;
    const int palette0 = probe.image->Palettizer()->PaletteCode();
    const double gamma0 = probe.image->Palettizer()->Gamma();
    const int lookUp0 = probe.image->Palettizer()->LookUpMethod();
    ASSERT_NE(palette0, 4);
    ASSERT_NE(lookUp0, int(LOOKUP_UNIFORM));
    const Case cases[] = {
        {"palette 4 for the image", ozo::UM_VIEWER_PALETTE, 4, 1, 4, gamma0, -1, 1, 0},
        {"palette for an id nobody has", ozo::UM_VIEWER_PALETTE, 4, 9, palette0, gamma0, lookUp0, 1, 0},
        {"palette for a value operand", ozo::UM_VIEWER_PALETTE, 4, 2, palette0, gamma0, lookUp0, 1, 0},
        {"gamma 2 for the image", ozo::UM_VIEWER_GAMMA, FloatBits(2.0f), 1, palette0, 2.0, -1, 0, 1},
        {"gamma (0, 0)", ozo::UM_VIEWER_GAMMA, 0, 0, palette0, gamma0, lookUp0, 0, 1},
        {"uniform look-up", ozo::UM_VIEWER_UNIFORM, 0, 1, palette0, gamma0, int(LOOKUP_UNIFORM), 0, 1},
        {"uniform look-up for an id nobody has", ozo::UM_VIEWER_UNIFORM, 0, 9, palette0, gamma0, lookUp0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages m;
        m.Post(c.message, c.wParam, c.lParam);
        EXPECT_EQ(m.image->Palettizer()->PaletteCode(), c.palette);
        EXPECT_DOUBLE_EQ(m.image->Palettizer()->Gamma(), c.gamma);
        if (c.lookUp >= 0) { EXPECT_EQ(m.image->Palettizer()->LookUpMethod(), c.lookUp); }
        EXPECT_EQ(m.document.displayRefreshes, c.refreshes);
        EXPECT_EQ(m.document.viewUpdates, c.viewUpdates);
        EXPECT_EQ(m.delivered[c.message], 1);
    }
    // Results as a sender sees them.
    Messages m;
    EXPECT_EQ(ozo::SendMessage(m.loop.get(), ozo::UM_VIEWER_PALETTE, 3, 1), 1);
    EXPECT_EQ(ozo::SendMessage(m.loop.get(), ozo::UM_VIEWER_GAMMA, 0, 0), 1);
    EXPECT_EQ(ozo::SendMessage(m.loop.get(), ozo::UM_VIEWER_UNIFORM, 0, 1), 1);
    EXPECT_EQ(ozo::SendMessage(m.loop.get(), ozo::UM_VIEWER_CLOSED, 1, 0), 0);
    EXPECT_EQ(ozo::SendMessage(m.loop.get(), ozo::UM_MEMORY_CHECK, 0, 0), 1);
    EXPECT_EQ(ozo::SendMessage(m.loop.get(), ozo::UM_CALIBRATION_CHANGED, 1, 0), 0);
}

// Whatever asks for it, the check reads free memory; only the step's check leaves the force flag
// as it was, so a forced check does not follow every step.
TEST(RunLoopMessages, MemoryIsCheckedOnItsOwnMessage) {
    struct Case {
        const char* name;
        uint32_t message;
        uint64_t wParam;
        bool forcedAfter;
    };
    const Case cases[] = {
        {"after a step", ozo::UM_MEMORY_CHECK, ozo::kMemoryCheckAfterStep, false},
        {"asked from outside", ozo::UM_MEMORY_CHECK, 0, true},
        {"a viewer closed", ozo::UM_VIEWER_CLOSED, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        int reads = 0;
        OZO_MemMng memory(folder.File("swap"), [&reads](ozo::MemoryStatus& s) {
            ++reads;
            s.totalPhysical = uint64_t(1) << 36;
            s.availablePhysical = uint64_t(1) << 35;
            return true;
        });
        Messages m;
        m.operands.SetMemoryManager(&memory);
        m.Post(c.message, c.wParam, 0);
        EXPECT_GE(reads, 1);
        EXPECT_EQ(memory.Forced(), c.forcedAfter);
        EXPECT_EQ(m.delivered[c.message], 1);
    }
}

TEST(RunLoopMessages, ViewerClosedMemoryCheckCalibrationAndRegion) {
    TempDir folder;
    OZO_MemMng memory(folder.File("swap"), [](ozo::MemoryStatus& s) {
        s.totalPhysical = uint64_t(1) << 36;
        s.availablePhysical = uint64_t(1) << 35;
        return true;
    });
    Messages m;
    m.operands.SetMemoryManager(&memory);
    m.image->ViewerStarted(4242);
    m.Post(ozo::UM_VIEWER_CLOSED, 9, 0);
    EXPECT_EQ(m.image->ViewerProcessId(), 4242);
    m.Post(ozo::UM_VIEWER_CLOSED, 1, 0);
    EXPECT_EQ(m.image->ViewerProcessId(), 0);

    EXPECT_FALSE(memory.Forced());
    m.Post(ozo::UM_MEMORY_CHECK, 0, 0);
    EXPECT_TRUE(memory.Forced());

    m.Post(ozo::UM_CALIBRATION_CHANGED, 1, 0);
    EXPECT_EQ(m.document.calibrationPushes, 2);

    // No selection waits: the frame leaves all its modal states and nothing else happens.
    m.frame.modalStates = 2;
    m.Post(ozo::UM_REGION_SELECTED, 0, 0);
    EXPECT_EQ(m.frame.modalStates, 0);
    EXPECT_EQ(m.document.modified, 0);
    EXPECT_EQ(m.manager.Store().Count(), 0u);
    EXPECT_TRUE(m.boxes.empty());

    OZOengine::OZO_EReport::PopulateMessages();
    // A selection whose operation cannot make its destination: the code comes back and is reported,
    // the operation is freed and the document stays unmodified.
    // The window opens and takes what the user draws.
    OZO_Rect drawn{1000, 0, 1010, 2};  // wholly right of the image
    SetRegionSelectionOpener([&drawn](OZO_ImgDoc&, OZO_Rect* r, QObject*) {
        *r = drawn;
        return 0;
    });
    struct OpenerReset {
        ~OpenerReset() { SetRegionSelectionOpener({}); }
    } openerReset;
    auto* select = new OZO_iselctOp;
    select->SetOperandIds(1, Cell(0, 0), 3, Cell(1, 0));
    ASSERT_EQ(m.manager.BindOperandsAndRun(select), 0);
    ASSERT_EQ(m.manager.Execution().Interactive(), select);
    m.manager.PushTransaction();
    m.frame.modalStates = 1;
    EXPECT_EQ(ozo::SendMessage(m.loop.get(), ozo::UM_REGION_SELECTED, 0, 0), OZOengine::ST_SUBIMAGE_TOO_WIDE);
    EXPECT_EQ(m.frame.modalStates, 0);
    EXPECT_EQ(m.manager.Execution().Interactive(), nullptr);
    EXPECT_EQ(m.document.modified, 0);
    EXPECT_FALSE(m.HasOperand(3));
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_NE(m.boxes[0].text.find(OZOengine::OZO_EReport::GetMessageText(OZOengine::ST_SUBIMAGE_TOO_WIDE)),
              std::string::npos);

    // A window that went without a rectangle: the step ends as interrupted, the same way.
    select = new OZO_iselctOp;
    select->SetOperandIds(1, Cell(0, 0), 3, Cell(1, 0));
    drawn = {};
    ASSERT_EQ(m.manager.BindOperandsAndRun(select), 0);
    ASSERT_EQ(m.manager.Execution().Interactive(), select);
    m.manager.PushTransaction();
    m.frame.modalStates = 1;
    EXPECT_EQ(ozo::SendMessage(m.loop.get(), ozo::UM_REGION_SELECTED, ozo::kRegionCancelled, 0),
              OZOengine::ST_USER_INTERRUPTED);
    EXPECT_EQ(m.frame.modalStates, 0);
    EXPECT_EQ(m.manager.Execution().Interactive(), nullptr);
    EXPECT_FALSE(m.HasOperand(3));
    ASSERT_EQ(m.boxes.size(), 2u);
    EXPECT_NE(m.boxes[1].text.find(OZOengine::OZO_EReport::GetMessageText(OZOengine::ST_USER_INTERRUPTED)),
              std::string::npos);
}

TEST(RunLoopMessages, RunButtonsAndTheEndOfABatchPass) {
    Messages m;
    ASSERT_EQ(m.logs.AddFileList(1, {"/a", "/b", "/c", "/d", "/e"}), 0);
    ASSERT_EQ(m.logs.ChoosePass(3), 0);
    ASSERT_EQ(m.logs.ChosenBatchItems().at(1), "/d");
    m.loop->OnRewindProject();
    EXPECT_EQ(m.logs.BatchCounter(), -1);
    EXPECT_EQ(m.logs.ChosenBatchItems().at(1), "/a");
    EXPECT_EQ(m.document.batchRewinds, 1);
    EXPECT_EQ(m.manager.Batch().RunMode(), OZO_RunMode::Ready);
    m.loop->OnRunProject();
    EXPECT_EQ(m.document.projectRuns, 1);
    m.loop->OnRunProjectOneFile();
    EXPECT_EQ(m.document.oneFileRuns, 1);

    // A step at the end of the log ends the run; in a whole Run the next combination starts.
    for (const OZO_RunMode mode : {OZO_RunMode::Idle, OZO_RunMode::EveryPass}) {
        SCOPED_TRACE(int(mode));
        Messages n;
        if (mode == OZO_RunMode::EveryPass) n.manager.RunEveryPass();
        // An edit rebuilt the log and its re-run is pending.
        n.manager.RebuildAfterEdit(0, n.Log().Lines(), n.logs.OperandLog().Lines());
        n.manager.BeginEdit(OZO_EditKind::InsertAfter);
        // An operation armed before (image > value) holds the view no longer once the step is taken.
        n.operands.SetCurrentOperand(n.image);
        ASSERT_TRUE(n.manager.ArmOperation(CatalogueCodeForCommand(32793)));
        n.Post(ozo::UM_RUN_STEP, 0, 0);
        EXPECT_EQ(n.document.runsEnded, 1);
        EXPECT_EQ(n.document.operandLogsApplied, 1);
        EXPECT_FALSE(n.manager.Picking().Armed());
        EXPECT_EQ(n.RunEnds(), 1);
        EXPECT_EQ(n.document.projectRuns, mode == OZO_RunMode::EveryPass ? 1 : 0);
        EXPECT_EQ(n.manager.Editing().EditMode(), OZO_EditKind::None);
        EXPECT_FALSE(n.manager.Editing().RerunPending());
        EXPECT_EQ(n.operands.PlacementMode(), OZO_EditKind::None);
        EXPECT_FALSE(n.loop->RunGoing());
    }
}

}  // namespace
