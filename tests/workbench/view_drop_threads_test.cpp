// Dropped files run through the view's run loop on the worker; while a worker runs, drops and
// double-clicks on empty space are ignored.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTemporaryDir>
#include <memory>

#include "io/tiff_file.h"
#include "operand_views/context_menus.h"
#include "project/operation_manager.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"

namespace {

class ViewRuns : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(folder.isValid());
        SetQuestionHook([this](const OZO_Question& q) {
            boxes.push_back(q);
            OZO_Answer a;
            a.button = OZO_Answer::kIdYes;
            return a;
        });
        document = std::make_unique<COzoDoc>();
        view = std::make_unique<COzoView>(*document, frame);
        // Not shown: painting would go through QtGui's own thread pool, which ThreadSanitizer cannot
        // see synchronise.
        view->resize(400, 300);
        view->OnInitialUpdate();
        // Installed after the run loop's Esc watch, so it runs first: it orders the worker's posts
        // before any application filter reads them, as the run loop does for itself.
        posts.posting = &Manager();
        QCoreApplication::instance()->installEventFilter(&posts);
    }
    void TearDown() override {
        if (script) script->Release();
        QCoreApplication::instance()->removeEventFilter(&posts);
        view.reset();
        document.reset();
        SetQuestionHook(nullptr);
        SetMenuTracker(nullptr);
    }
    std::vector<std::string> Files(int n) {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            std::vector<uint8_t> pixels(12);
            for (int k = 0; k < 12; ++k) pixels[size_t(k)] = uint8_t(10 * i + k);
            const std::string path = folder.filePath(QString("f%1.tif").arg(i)).toStdString();
            EXPECT_EQ(OZOio::WriteTiffImage(path, 4, 3, 2, 4, 3, pixels.data()), 0);
            names.push_back(path);
        }
        return names;
    }
    OZO_OpMangr& Manager() { return document->OpManager(); }
    bool Idle() { return !Manager().IsWorkerRunning() && Manager().Execution().Current() == nullptr; }

    QTemporaryDir folder;
    ozotest::FakeFrame frame;
    std::unique_ptr<COzoDoc> document;
    std::unique_ptr<COzoView> view;
    std::vector<OZO_Question> boxes;
    std::unique_ptr<ozotest::TestScript> script;
    ozotest::DeliveredCounter posts;
};

TEST_F(ViewRuns, TwentyOneDroppedFilesBecomeTwentyOneOperandsOnYes) {
    view->OnDropFiles(Files(21));
    ASSERT_EQ(boxes.size(), 1u);
    const OZO_OpdStore& store = document->OpdManager().Store();
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return store.Count() == 21 && Idle(); }));
    for (int id = 1; id <= 21; ++id) {
        const OZO_Operand* operand = store.FindById(id);
        ASSERT_NE(operand, nullptr) << id;
        EXPECT_EQ(operand->Kind(), OPERAND_IMAGE);
    }
    // One step: one undo takes them all back.
    EXPECT_EQ(Manager().Editing().Transactions().size(), 1u);
}

TEST_F(ViewRuns, DropsAndEmptySpaceClicksWaitForTheWorker) {
    // A step whose Execute waits until released keeps the worker running.
    script = std::make_unique<ozotest::TestScript>();
    script->blockOnCall = 0;
    Manager().SetOperationFactory([this](int code) -> OZO_Oper* {
        if (code == ozotest::kTestCode) return new ozotest::TestOp(*script);
        return CreateOperation(code);
    });
    ozotest::AppendTestInputBlock(document->LogManager(), 1, ozotest::Cell(0, 0));
    Manager().PushTransaction();
    Manager().PostRunStep();
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return script->calls >= 1; }));
    ASSERT_TRUE(Manager().IsWorkerRunning());

    const size_t lines = document->LogManager().OperationLog().Lines().size();
    view->OnDropFiles(Files(2));
    EXPECT_EQ(document->LogManager().OperationLog().Lines().size(), lines);
    int menus = 0;
    SetMenuTracker([&](QMenu&, QPoint) { return ++menus, 0; });
    view->OnLButtonDblClk({330, 250});
    EXPECT_EQ(menus, 0);

    script->Release();
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return Idle() && document->OpdManager().Store().Count() == 1; }));
    // Once it has finished, both work again.
    view->OnLButtonDblClk({330, 250});
    EXPECT_EQ(menus, 1);
    view->OnDropFiles(Files(2));
    EXPECT_GT(document->LogManager().OperationLog().Lines().size(), lines);
}

}  // namespace
