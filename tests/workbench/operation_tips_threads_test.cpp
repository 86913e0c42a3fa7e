// The icon tooltips of a replayed project, step by step against the way they were first built: every
// stored operation described anew after each step, moved with the view's scroll position.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "operations/operation_families.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;

// The tips every stored operation gives now, moved by offset; in a move only, the operation passed over
// (the one on the worker, if any) keeps the rectangles it had in before.
std::vector<TipInfo> Reference(const OZO_OpMangr& manager, QPoint offset, const std::vector<TipInfo>& before,
                               bool moveOnly, const OZO_Oper* passedOver = nullptr) {
    if (!moveOnly) {
        std::vector<TipInfo> tips;
        manager.Store().DescribeLinks(tips);
        for (TipInfo& t : tips) t.rect = t.rect.Moved(offset.x(), offset.y());
        return tips;
    }
    std::vector<TipInfo> tips = before;
    size_t tool = 0;
    for (const auto& op : manager.Store().Operations()) {
        const int icons = std::min(op->descriptor.iconCount, 4);
        const bool busy = op.get() == passedOver;
        for (int i = 0; i < icons && tool < tips.size(); ++i, ++tool) {
            if (busy) continue;
            const OZO_Point p = op->GetIconPosition(i);
            tips[tool].rect = OZO_Rect{p.x, p.y, p.x + 32, p.y + 32}.Moved(offset.x(), offset.y());
        }
    }
    return tips;
}

bool SameTips(const std::vector<TipInfo>& a, const std::vector<TipInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || !(a[i].rect == b[i].rect)) return false;
    return true;
}

void ExpectSameTips(const std::vector<TipInfo>& got, const std::vector<TipInfo>& want, const std::string& when) {
    ASSERT_EQ(got.size(), want.size()) << when;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << when << ", tip " << i;
        EXPECT_EQ(got[i].rect, want[i].rect) << when << ", tip " << i;
    }
}

// A view that scrolls to every target it is sent to, as the project view does, and checks the tips
// each time an operation enters the store: before, they must be those that the full rebuild after the
// previous addition, and the moves since, gave; after, those of the full rebuild.
class WatchingView : public FakeView {
public:
    void InvalidateView() override {
        FakeView::InvalidateView();
        if (!manager || manager->Store().Count() == seen) return;
        // Called by AddToExecutedStore after the append and before the tips are rebuilt.
        seen = manager->Store().Count();
        ExpectSameTips(manager->OperationTips(), expected, "before step " + std::to_string(seen));
        ++checked;
        // The full rebuild with offset 0 that each addition made.
        expected = Reference(*manager, QPoint(), expected, false);
        added = true;
    }
    void UpdateScrollSizes() override {
        // The run loop's first call to the view after the step was handed to the worker, before it
        // scrolls: the tips are still those the addition left.
        if (!added) return;
        added = false;
        ExpectSameTips(manager->OperationTips(), expected, "after step " + std::to_string(seen));
        ++checkedAfter;
    }
    void ScrollTo(QPoint p) override {
        if (!manager || p == scroll) return;
        scroll = p;
        // The worker runs the newest step meanwhile and may mark it executed during the move: a step
        // still running after the move was passed over by it, one finished before was moved, and
        // one that finished on the way may have been either.
        const OZO_Oper* runningBefore = Running();
        manager->MoveOperationTips(-p);
        const OZO_Oper* runningAfter = Running();
        const std::vector<TipInfo> moved = Reference(*manager, -p, expected, true, runningAfter);
        if (runningBefore && !runningAfter) {
            const std::vector<TipInfo> passedOver = Reference(*manager, -p, expected, true, runningBefore);
            if (SameTips(manager->OperationTips(), passedOver)) {
                expected = passedOver;
                ++scrolls;
                return;
            }
        }
        expected = moved;
        ++scrolls;
    }
    // The operation on the worker while it has not finished.
    const OZO_Oper* Running() const {
        const OZO_Oper* op = manager->Execution().Current();
        return op && !op->Executed() ? op : nullptr;
    }
    OZO_OpMangr* manager = nullptr;
    size_t seen = 0;
    std::vector<TipInfo> expected;
    QPoint scroll;
    bool added = false;
    int checked = 0;
    int checkedAfter = 0;
    int scrolls = 0;
};

// Open (1), then 49 steps: inverts of earlier images, chained and branched, and value operands.
TextLines FiftySteps(const std::string& image) {
    TextLines log;
    OZO_ifopenOp open(1, image, Cell(0, 0));
    open.AppendRecordTo(log);
    std::vector<int> images = {1};
    for (int id = 2; id <= 50; ++id) {
        const OZO_Rect frame = Cell((id - 1) % 6, (id - 1) / 6);
        if (id % 7 == 0) {
            AppendValueBlock(log, id, frame, std::to_string(id));
            continue;
        }
        const int source = id % 3 == 0 ? images[images.size() / 2] : images.back();
        const OZO_Rect sourceFrame = Cell((source - 1) % 6, (source - 1) / 6);
        OZO_iinvrtOp invert;
        invert.SetOperandIds(source, sourceFrame, id, frame);
        invert.AppendRecordTo(log);
        images.push_back(id);
    }
    return log;
}

TEST(OperationTips, AfterEachStepOfAReplayTheyAreThoseOfTheFullRebuild) {
    TempDir folder;
    TiffLayout layout;
    layout.width = 16;
    layout.height = 16;
    WriteTiff(folder.File("cells.tif"), layout, std::vector<uint8_t>(256, 40));

    WatchingView view;
    Project p;
    view.manager = &p.manager;
    // The run loop and the manager both talk to the watching view.
    p.loop = std::make_unique<OZO_RunLoop>(p.manager, view, p.document, p.frame, &p.keys);
    view.target = p.loop.get();
    p.manager.SetView(&view);
    p.Logs().TakeOperationLines(FiftySteps(folder.File("cells.tif")));
    p.StartReplay();
    ASSERT_TRUE(p.RunToEnd());
    ASSERT_TRUE(p.boxes.empty()) << p.boxes.front().text;
    ASSERT_EQ(p.manager.Store().Count(), 50u);
    EXPECT_EQ(view.checked, 50);
    EXPECT_EQ(view.checkedAfter, 50);
    // The scroll target follows the diagram, so the tips were moved between steps as well.
    EXPECT_GT(view.scrolls, 5);
    ExpectSameTips(p.manager.OperationTips(), view.expected, "after the run");
    // With every step run, moving the tips once more gives those of describing every operation anew
    // (this view, unlike the project's, does not rebuild them when the run ends).
    p.manager.MoveOperationTips(-view.scroll);
    ExpectSameTips(p.manager.OperationTips(), Reference(p.manager, -view.scroll, {}, false), "against a full rebuild");

    // Every icon has a tip; the inverts' sit on their links, made when they ran.
    std::set<QString> texts;
    for (const TipInfo& t : p.manager.OperationTips()) texts.insert(t.text);
    EXPECT_EQ(p.manager.OperationTips().size(), 50u);
    EXPECT_TRUE(texts.count("open file")) << texts.begin()->toStdString();
}

}  // namespace
