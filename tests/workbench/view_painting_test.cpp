// The project view's pictures: a paint draws only what reaches into it, the operation cursors say
// which source the next pick gives, and a printed page keeps the screen's sizes of its texts.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <memory>
#include <set>

#include "operand_views/operand_painting.h"
#include "operand_views/system_colours.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation_families.h"
#include "project/operation_manager.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/operation_boxes.h"
#include "workbench/operation_cursors.h"
#include "workbench/operation_icons.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/project_grid.h"

namespace {

using ozotest::Cell;

constexpr int kArrow = 0x7F00;

// A value operand of its own id.
class CountedOperand : public OZO_ValDoc {
public:
    CountedOperand(int id, const OZO_Rect& frame) : OZO_ValDoc(id, OZOengine::PixelValue::Real(id), frame) {
        SetOwnerId(id);
        SetName("v" + std::to_string(id));
    }
};

class ViewPainting : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // Counts the operands drawn.
        SetOperandDrawObserver([this](const OZO_Operand&) { ++draws; });
        document = std::make_unique<COzoDoc>();
        view = std::make_unique<COzoView>(*document, frame);
        view->resize(400, 300);
        view->show();
        view->OnInitialUpdate();
    }
    void TearDown() override {
        SetOperandDrawObserver({});
        view.reset();
        document.reset();
    }
    OZO_OpdMangr& Operands() { return document->OpdManager(); }
    OZO_Operand* Add(int id, const OZO_Rect& r) {
        Operands().BeginTransaction();
        return Operands().RegisterOperand(std::make_unique<CountedOperand>(id, r));
    }
    QImage Rendered() {
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&image);
        return image;
    }
    // Everything drawn, unculled, as the view shows it at its scroll position.
    QImage DrawnWhole() {
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        view->OnEraseBkgnd(painter, image.rect());
        painter.translate(-view->GetScrollPosition());
        view->OnDraw(painter);
        return image;
    }
    QImage CursorPicture() const { return view->viewport()->cursor().pixmap().toImage(); }
    static QImage PictureOf(int id) { return ViewCursor(id).pixmap().toImage(); }

    ozotest::FakeFrame frame;
    std::unique_ptr<COzoDoc> document;
    std::unique_ptr<COzoView> view;
    int draws = 0;
};

TEST_F(ViewPainting, APaintDrawsOnlyTheOperandsItShowsAndShowsThemAsAWholeDrawingWould) {
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) Add(1 + r * 40 + c, Cell(c, r));
    // An operation in every row, and one whose link runs down all of them.
    for (int r = 0; r < 40; ++r) {
        OZO_Oper* op = CreateOperation(26);
        op->SetOperandIds(1 + r * 40, Cell(0, r), 2 + r * 40, Cell(1, r));
        if (r == 39) op->AddLink({Cell(0, 0).right, Cell(0, 0).bottom}, {Cell(1, 39).left, Cell(1, 39).top});
        op->MarkExecuted();
        document->OpManager().AddToExecutedStore(op);
    }
    view->UpdateScrollSizes();
    // A replay's refreshes take the operands from the view's own list of frames.
    for (const bool replay : {false, true}) {
        replay ? document->OpManager().BeginOpenedReplay() : document->OpManager().EndOpenedReplay();
        for (const QPoint scroll : {QPoint(0, 0), QPoint(1850, 1400), QPoint(0, 2700), QPoint(7000, 5200)}) {
            SCOPED_TRACE(testing::Message() << replay << " " << scroll.x());
            document->OpManager().EndOpenedReplay();
            view->ScrollTo(scroll);
            replay ? document->OpManager().BeginOpenedReplay() : document->OpManager().EndOpenedReplay();
            draws = 0;
            const QImage shown = Rendered();
            // A 400 x 300 client meets at most 4 columns by 4 rows of the 180 x 135 grid.
            EXPECT_GT(draws, 0);
            EXPECT_LE(draws, 16);
            EXPECT_EQ(shown, DrawnWhole());
        }
    }
    // An operand removed during a replay is no longer drawn; one added is.
    document->OpManager().EndOpenedReplay();
    view->ScrollTo({0, 0});
    document->OpManager().BeginOpenedReplay();
    Rendered();
    const OZO_OpdStore& store = Operands().Store();
    OZO_Operand* first = store.FindById(1);
    ASSERT_NE(first, nullptr);
    for (auto it = store.Operands().begin(); it != store.Operands().end(); ++it) {
        if (it->get() != first) continue;
        const std::shared_ptr<OZO_Operand> handle = *it;
        ASSERT_TRUE(Operands().RemoveOperandForTesting(handle));
        break;
    }
    EXPECT_EQ(store.FindById(1), nullptr);
    draws = 0;
    const QImage without = Rendered();
    EXPECT_EQ(without, DrawnWhole());
    document->OpManager().EndOpenedReplay();
}

TEST_F(ViewPainting, AReplaysScrollAndSizesWaitForTheNextRefresh) {
    for (int c = 0; c < 30; ++c) Add(1 + c, Cell(c, c));
    document->OpManager().BeginOpenedReplay();
    view->UpdateScrollSizes();
    view->ScrollTo({2000, 1500});
    EXPECT_EQ(view->GetScrollPosition(), QPoint(0, 0));
    QElapsedTimer clock;
    clock.start();
    while (view->GetScrollPosition() == QPoint(0, 0) && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(view->GetScrollPosition(), QPoint(2000, 1500));
    // Tips are kept in the project's points: no scroll, in a replay or not, moves them.
    ASSERT_FALSE(Operands().Tips().empty());
    EXPECT_EQ(Operands().Tips()[0].rect, Cell(0, 0));
    document->OpManager().EndOpenedReplay();
    view->ScrollTo({2000, 1500});
    EXPECT_EQ(Operands().Tips()[0].rect, Cell(0, 0));
    // Outside a replay a scroll is at once, and one that waited is dropped.
    document->OpManager().BeginOpenedReplay();
    view->ScrollTo({100, 100});
    document->OpManager().EndOpenedReplay();
    view->ScrollTo({300, 200});
    EXPECT_EQ(view->GetScrollPosition(), QPoint(300, 200));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(60);
    EXPECT_EQ(view->GetScrollPosition(), QPoint(300, 200));
}

// A replay's refreshes repaint what changed: the operands and operations added since the last one,
// and those of an operation that has ended since (its result may have been set meanwhile), also
// across scrolls, which move what is shown. The screen then holds what a whole drawing gives.
TEST_F(ViewPainting, AReplaysRefreshesPaintOnlyWhatChangedAndTheScreenStaysWhole) {
    view->resize(700, 500);
    QCoreApplication::processEvents();
    const auto onScreen = [&] {
        const QPoint at = view->viewport()->mapTo(view.get(), QPoint(0, 0));
        const QSize size = view->viewport()->size();
        return view->screen()
            ->grabWindow(view->winId(), at.x(), at.y(), size.width(), size.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // A chain along rows of 10: operand k from k - 1 by an operation.
    const auto cellOf = [](int id) { return Cell((id - 1) % 10, (id - 1) / 10); };
    OZO_OpMangr& manager = document->OpManager();
    Add(1, cellOf(1));
    document->OpManager().BeginOpenedReplay();
    OZO_Oper* running = nullptr;
    for (int id = 2; id <= 45; ++id) {
        SCOPED_TRACE(id);
        // The operation left running at the last refresh ends now, with a new result.
        if (running) {
            auto* result = dynamic_cast<OZO_ValDoc*>(Operands().Store().FindById(running->destinationIds[0]));
            ASSERT_NE(result, nullptr);
            result->SetValue(OZOengine::PixelValue::Real(1000 + id));
            running->MarkExecuted();
            running = nullptr;
        }
        Add(id, cellOf(id));
        OZO_Oper* op = CreateOperation(26);
        op->SetOperandIds(id - 1, cellOf(id - 1), id, cellOf(id));
        // Every third one still runs when the view refreshes.
        if (id % 3 != 0)
            op->MarkExecuted();
        else
            running = op;
        manager.AddToExecutedStore(op);
        view->InvalidateView();
        view->UpdateScrollSizes();
        // Scrolled along with the chain for a while, then held.
        if (id < 30) view->ScrollTo({std::max(0, cellOf(id).left - 200), std::max(0, cellOf(id).top - 200)});
        draws = 0;
        QTest::qWait(60);
        const int drawn = draws;
        // A busy machine may hold the refresh back; what is stale stays so.
        QImage whole = DrawnWhole();
        for (int wait = 0; wait < 100 && onScreen() != whole; ++wait) {
            QTest::qWait(20);
            whole = DrawnWhole();
        }
        EXPECT_EQ(onScreen(), whole);
        // Without a scroll, a refresh draws the new operand, and the ended operation's result and
        // source; not all those shown.
        if (id >= 32) {
            EXPECT_LE(drawn, 4);
        }
    }
    document->OpManager().EndOpenedReplay();
}

TEST_F(ViewPainting, AnOperationIsDrawnWhereverItsLinksOrIconsReach) {
    const OZO_OperStore& store = document->OpManager().Store();
    OZO_Oper* op = CreateOperation(26);
    op->SetOperandIds(1, Cell(0, 0), 2, Cell(30, 0));
    op->AddLink({180, 90}, {5460, 90});
    op->MarkExecuted();
    document->OpManager().PushTransaction();
    document->OpManager().AddToExecutedStore(op);
    OZO_OperPainter operations;
    const QRect bounds = OZO_OperPainter::PaintedBounds(*op);
    EXPECT_TRUE(bounds.contains(180, 90));
    EXPECT_TRUE(bounds.contains(5460, 90));
    const OZO_Point icon = op->GetIconPosition(0);
    EXPECT_TRUE(bounds.contains(QRect(icon.x, icon.y, 32, 32)));

    // Only the middle of the link lies in the area: the link is drawn there.
    const QRect middle(2000, 0, 400, 300);
    QImage image(middle.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(-middle.topLeft());
        operations.DrawOperations(store, painter, &middle);
    }
    EXPECT_NE(image.pixelColor(100, 90), QColor(Qt::white));

    // An area the operation does not reach draws nothing.
    const QRect below(2000, 1000, 400, 300);
    QImage untouched(below.size(), QImage::Format_RGB32);
    untouched.fill(Qt::white);
    {
        QPainter painter(&untouched);
        painter.translate(-below.topLeft());
        operations.DrawOperations(store, painter, &below);
    }
    QImage white(below.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(untouched, white);

    // Once removed (an undo), it is drawn nowhere.
    ASSERT_EQ(document->OpManager().UndoLastTransaction(), 0);
    ASSERT_TRUE(store.IsEmpty());
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(-middle.topLeft());
        operations.DrawOperations(store, painter, &middle);
    }
    QImage blank(middle.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(image, blank);
}

TEST(OperationCursors, EveryCursorOfTheCatalogueHasAPictureOfTheSourceItAwaits) {
    TestApplication();
    const std::map<int, int>& sources = OperationCursorSources();
    int named = 0;
    for (int code = 1; code < kOperationCodes; ++code) {
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        if (!op) continue;
        for (size_t k = 0; k < op->cursorIds.size(); ++k) {
            const int id = op->cursorIds[k];
            SCOPED_TRACE(testing::Message() << "code " << code << ", cursor " << id);
            ++named;
            ASSERT_EQ(sources.count(id), 1u);
            // The first id is shown while source 2 is awaited.
            EXPECT_EQ(sources.at(id), int(k) + 2);
            const QCursor cursor = ViewCursor(id);
            EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
            EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
            // The hot spot is the arrow's tip.
            EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0));
        }
    }
    EXPECT_GT(named, 80);
    // Pictures of different cursors differ; ids without a picture show a cross.
    std::set<QByteArray> pictures;
    for (const auto& [id, source] : sources) {
        const QImage image = ViewCursor(id).pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())));
    }
    EXPECT_EQ(pictures.size(), sources.size());
    EXPECT_EQ(ViewCursor(1).shape(), Qt::CrossCursor);
    EXPECT_EQ(ViewCursor(kArrow).shape(), Qt::ArrowCursor);
}

TEST_F(ViewPainting, EachPickOfAConditionShowsTheCursorOfTheNextSource) {
    OZO_Operand* first = Add(1, Cell(0, 0));
    for (int id = 2; id <= 4; ++id) Add(id, Cell(0, id - 1));
    std::unique_ptr<OZO_Oper> probe(CreateOperation(173));
    ASSERT_EQ(probe->descriptor.sourceCount, 4);
    const std::vector<int> cursors = probe->cursorIds;
    ASSERT_EQ(cursors.size(), 3u);

    Operands().SetCurrentOperand(first);
    ASSERT_TRUE(document->OpManager().ArmOperation(173));
    EXPECT_EQ(COzoView::ClassCursor(), cursors[0]);
    EXPECT_EQ(CursorPicture(), PictureOf(cursors[0]));
    for (int id = 2; id <= 3; ++id) {
        const OZO_Rect r = Cell(0, id - 1);
        view->OnLButtonDblClk(QPoint(r.left + 10, r.top + 10) - view->GetScrollPosition());
        EXPECT_EQ(COzoView::ClassCursor(), cursors[size_t(id - 1)]);
        EXPECT_EQ(CursorPicture(), PictureOf(cursors[size_t(id - 1)]));
    }
    const OZO_Rect last = Cell(0, 3);
    view->OnLButtonDblClk(QPoint(last.left + 10, last.top + 10) - view->GetScrollPosition());
    EXPECT_EQ(COzoView::ClassCursor(), kArrow);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    document->OpManager().CloseWorker();
}

// The rows and columns of an image that hold pixels unlike the background.
QRect Ink(const QImage& image, const QRect& within, const QColor& background) {
    QRect ink;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (image.pixelColor(x, y) != background) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(ViewPainting, APrintedPageKeepsTheTitleWholeAndTheTextsAtTheirScreenSize) {
    document->SetProjectPath();
    ASSERT_FALSE(document->GetTitle().isEmpty());
    for (int id = 1; id <= 3; ++id) Add(id, Cell(id - 1, 0));
    // A page of 300 dots per inch: a text sized in points would come out 3.125 times too large.
    constexpr int dpi = 300;
    constexpr double scale = dpi / 96.0;
    QImage page(int(8.0 * dpi), int(5.0 * dpi), QImage::Format_RGB32);
    page.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    page.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setFont(COzoView::PrintFont(view->font()));
        view->OnBeginPrinting(painter, dpi, QSizeF(page.size()));
        view->OnPrepareDC(painter, true);
        view->OnPrint(painter, 1);
        view->OnEndPrinting();
    }
    const QFontMetrics screen(view->font());
    // The title: from the header's origin (20, 10), the size it has on the screen.
    const QRect title = Ink(page, QRect(0, 0, page.width(), int(100 * scale)), Qt::white);
    ASSERT_FALSE(title.isEmpty());
    EXPECT_GE(title.left(), int(20 * scale) - 2);
    EXPECT_LE(title.height(), int(screen.height() * scale * 1.5));
    EXPECT_GE(title.width(), int(screen.horizontalAdvance(document->GetTitle()) * scale * 0.8));
    EXPECT_LE(title.width(), int(screen.horizontalAdvance(document->GetTitle()) * scale * 1.5));

    // An operand's caption (its number) stays in the top rows of its 120 x 90 box.
    const QColor caption = SystemColourOf(COLOR_ACTIVECAPTION);
    int rows = 0;
    for (int y = int(100 * scale); y < page.height(); ++y) {
        bool found = false;
        for (int x = 0; x < page.width() && !found; ++x) found = page.pixelColor(x, y) == caption;
        rows += found;
    }
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, int(screen.height() * scale * 1.5));
}

// A column of close steps: two inputs one above the other, each saved; the upper one inverted
// into the next column, then subtracted from by the lower one (its result moved down a row), the
// inverted one saved too, all executed. Their links as the operations' own Execute makes them.
class CloseSteps : public ViewPainting {
protected:
    void SetUp() override {
        ViewPainting::SetUp();
        view->resize(900, 700);
        Add(1, Cell(0, 0));
        Add(2, Cell(0, 1));
        Execute(CreateSaveOperation(1, "/out/a", Cell(0, 0), 1));
        Execute(CreateSaveOperation(2, "/out/b", Cell(0, 1), 1));
        Link(Execute(Made(5, {1}, 3, Cell(1, 0))), {0});
        Link(Execute(Made(12, {1, 2}, 4, Cell(1, 1))), {-17, 16});
        Execute(CreateSaveOperation(3, "/out/c", Cell(1, 0), 1));
        for (int id = 3; id <= 4; ++id) Add(id, Cell(1, id - 3));
    }
    OZO_Oper* Made(int code, const std::vector<int>& sources, int destination, const OZO_Rect& frame) {
        OZO_Oper* op = CreateOperation(code);
        for (const int id : sources) {
            op->AddSourceId(id);
            op->sourceFrames.push_back(Cell(0, id - 1));
        }
        op->AppendDestination(destination, frame);
        return op;
    }
    OZO_Oper* Execute(OZO_Oper* op) {
        op->MarkExecuted();
        document->OpManager().AddToExecutedStore(op);
        return op;
    }
    static void Link(OZO_Oper* op, const std::vector<int>& offsets) {
        const OZO_Rect& d = op->destinationFrames[0];
        op->DeleteLinks();
        for (size_t k = 0; k < offsets.size(); ++k) {
            const OZO_Rect& s = op->sourceFrames[k];
            op->AddLink({s.right, (s.top + s.bottom) / 2}, {d.left - 32, (d.top + d.bottom) / 2 + offsets[k]});
        }
    }
    // Every icon's rectangle as drawn, with its operation.
    std::vector<std::pair<QRect, const OZO_Oper*>> Boxes() {
        std::vector<std::pair<QRect, const OZO_Oper*>> boxes;
        const OZO_OperStore& store = document->OpManager().Store();
        for (const auto& op : store.Operations())
            for (int i = 0; i < op->descriptor.iconCount; ++i)
                boxes.emplace_back(view->OperationPainter().IconRect(store, *op, i), op.get());
        return boxes;
    }
    // Whether the picture holds the icon whole with its top-left corner at the point.
    static bool Holds(const QImage& picture, const QImage& icon, QPoint at) {
        // The icon's opaque pixels; its edges blend with what is under them.
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb pixel = icon.pixel(x, y);
                if (qAlpha(pixel) == 255 && picture.pixel(at + QPoint(x, y)) != pixel) return false;
            }
        return true;
    }
};

TEST_F(CloseSteps, NoBoxCoversAnotherAndNoLinkCrossesABox) {
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 6u);
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].first.intersects(boxes[j].first)) << i << " and " << j;
        for (const auto& op : document->OpManager().Store().Operations())
            for (const auto& line : op->links) {
                if (!line) continue;
                const QLine l(line->from.x, line->from.y, line->to.x, line->to.y);
                // A link ends on its own operation's box.
                if (op.get() != boxes[i].second) {
                    EXPECT_FALSE(operation_boxes::Crosses(l, boxes[i].first)) << i;
                }
            }
    }
    // A save with nothing beside it stays where the diagram puts it: right of the source's middle.
    const OZO_Rect c = Cell(1, 0);
    EXPECT_EQ(boxes.back().first, QRect(c.right, (c.top + c.bottom) / 2 - 16, 32, 32));
    // The drawn picture shows every save's box whole.
    const QImage drawn = DrawnWhole();
    const QImage saved = OperationIcon(document->OpManager().Store().Operations().front()->descriptor.iconIds[0]);
    for (const auto& [box, op] : boxes)
        if (operation_boxes::IsSave(*op)) {
            EXPECT_TRUE(Holds(drawn, saved, box.topLeft() - view->GetScrollPosition()));
        }
}

TEST_F(CloseSteps, APrintedPageDrawsWhatTheScreenDraws) {
    QImage page(1200, 900, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        view->OnBeginPrinting(painter, 96, QSizeF(page.size()));
        view->OnPrepareDC(painter, true);
        view->OnPrint(painter, 1);
        view->OnEndPrinting();
    }
    // At 96 dots per inch the page is the screen's picture moved: the operands' first cell's
    // corner, less the gap, lands on the operands' origin.
    const QPoint shift = project_grid::kPrintOperandsOrigin - QPoint(Cell(0, 0).left - 60, Cell(0, 0).top - 45);
    int saves = 0;
    const auto boxes = Boxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto& [box, op] = boxes[i];
        // The icon of each box; an operation's second box shows its second icon.
        const int nth = i > 0 && boxes[i - 1].second == op ? 1 : 0;
        const QImage icon = OperationIcon(op->descriptor.iconIds[size_t(nth)]);
        EXPECT_TRUE(Holds(page, icon, box.topLeft() + shift)) << i;
        saves += operation_boxes::IsSave(*op);
    }
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(boxes.size(), 6u);
}

}  // namespace
