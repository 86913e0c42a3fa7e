// The project view's drawing and printing.
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTransform>
#include <unordered_map>

#include "operand_views/operand_painting.h"
#include "platform/events/question_hook.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "workbench/operation_boxes.h"
#include "workbench/operation_icons.h"
#include "workbench/operation_painting.h"
#include "workbench/shared_printer.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/project_grid.h"

void COzoView::OnEraseBkgnd(QPainter& painter, const QRect& clip) {
    painter.fillRect(clip, project_grid::BackgroundColour(document_.Settings().Calibrated() != 0));
}

void COzoView::OnDraw(QPainter& painter) { DrawArea(painter, nullptr); }

void COzoView::OnDraw(QPainter& painter, const QRect& area) { DrawArea(painter, &area); }

void COzoView::DrawArea(QPainter& painter, const QRect* area) {
    painter.setBackgroundMode(Qt::TransparentMode);
    // Stretched thumbnails drop pixels rather than blend them.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const OZO_OpdStore& store = document_.OpdManager().Store();
    // The comment runs along the top band, as wide as its text.
    if ((!area || area->top() < gridGap_.height()) && !document_.Settings().Comment().isEmpty()) {
        const QSize extent = project_grid::GridExtent(store.Frames());
        document_.DrawProjectComment(painter, QRect(0, 0, extent.width(), gridGap_.height()));
    }
    // A project of thousands of operands shows a few dozen: the others are not touched.
    bool drawn = false;
    if (area && RefreshLater()) {
        SyncShownOperands();
        drawn = true;
        std::vector<size_t>& near = shownNear_;
        if (!shownBands_.Query(*area, near)) {
            near.resize(shown_.size());
            for (size_t i = 0; i < near.size(); ++i) near[i] = i;
        }
        for (const size_t i : near) {
            const ShownOperand& s = shown_[i];
            if (!area->intersects(s.frame)) continue;
            if (store.FindById(s.id) != s.operand) {
                // Removed, or an id several operands share: the store's own walk below draws.
                shown_.clear();
                drawn = false;
                break;
            }
            painter.save();
            DrawOperand(painter, *s.operand);
            painter.restore();
        }
    }
    if (!drawn) {
        for (const auto& operand : store.Operands()) {
            const OZO_Rect& f = operand->Frame();
            if (area && !area->intersects(QRect(f.left, f.top, f.Width(), f.Height()))) continue;
            painter.save();
            DrawOperand(painter, *operand);
            painter.restore();
        }
    }
    operationPainter_.DrawOperations(document_.OpManager().Store(), painter, area);
}

void COzoView::AddShown(OZO_Operand& operand) {
    const OZO_Rect& f = operand.Frame();
    shown_.push_back({QRect(f.left, f.top, f.Width(), f.Height()), &operand, operand.Id()});
    shownBands_.Add(shown_.size() - 1, shown_.back().frame);
    shownMaxId_ = std::max(shownMaxId_, operand.Id());
    shownLeft_ = std::min(shownLeft_, f.left);
    shownTop_ = std::min(shownTop_, f.top);
    shownRight_ = std::max(shownRight_, f.right);
    shownBottom_ = std::max(shownBottom_, f.bottom);
}

void COzoView::SyncShownOperands() {
    const OZO_OpdStore& store = document_.OpdManager().Store();
    if (shown_.size() > store.Count()) shown_.clear();
    if (shown_.empty()) {
        ++shownResets_;
        shownBands_.Clear();
        shownMaxId_ = 0;
        shownLeft_ = shownTop_ = 0;
        shownRight_ = shownBottom_ = 1;
    }
    // The operands added since: the next ids.
    while (shown_.size() < store.Count()) {
        OZO_Operand* operand = store.FindById(shownMaxId_ + 1);
        if (!operand) break;
        AddShown(*operand);
    }
    if (shown_.size() == store.Count()) return;
    // Ids with gaps or repeated: all of them again.
    ++shownResets_;
    shown_.clear();
    shownBands_.Clear();
    shownMaxId_ = 0;
    shownLeft_ = shownTop_ = 0;
    shownRight_ = shownBottom_ = 1;
    for (const auto& operand : store.Operands()) AddShown(*operand);
}

QSize COzoView::ShownExtent() const {
    if (shown_.empty()) return {0, 0};
    return {shownRight_ - shownLeft_, shownBottom_ - shownTop_};
}

// Printing. Logical units are screen pixels at 96 per inch; the page grid is laid out in them, and
// the painter scales them to the printer's resolution.

bool COzoView::OnPreparePrinting(QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return RunModalDialog(dialog) == QDialog::Accepted;
}

void COzoView::OnBeginPrinting(QPainter& painter, QPrinter& printer) {
    OnBeginPrinting(painter, printer.resolution(), printer.pageRect(QPrinter::DevicePixel).size());
}

void COzoView::OnBeginPrinting(QPainter& painter, int resolution, QSizeF pageSize) {
    printScale_ = std::max(1, resolution) / 96.0;
    const QSize printable(int(pageSize.width() / printScale_), int(std::abs(pageSize.height()) / printScale_));
    // The operands start at their origin, and a save's box reaches an icon past its source's right
    // edge or bottom: a page takes only the cells that fit on it whole with their boxes.
    const QSize usable(printable.width() - project_grid::kPrintOperandsOrigin.x() - project_grid::kPrintIconSize,
                       printable.height() - project_grid::kPrintOperandsOrigin.y() - project_grid::kPrintIconSize);
    printPageExtent_ = project_grid::PrintPageExtent(usable, project_grid::Pitch(cellSize_, gridGap_));
    printPageCount_ = BuildPrintPages(painter);
}

int COzoView::BuildPrintPages(QPainter&) {
    printPages_ = std::make_unique<std::vector<prnPageOpdList>>();
    const OZO_OpdStore& store = document_.OpdManager().Store();
    const QSize extent = project_grid::GridExtent(store.Frames());
    const QSize grid = project_grid::PrintPageGrid(extent, printPageExtent_);
    return store.BuildPrintPages(*printPages_, grid.width(), grid.height(), printPageExtent_, [](QPoint p) { return p; });
}

void COzoView::OnPrepareDC(QPainter& painter, bool printing) {
    if (!printing) return;
    painter.resetTransform();
    painter.scale(printScale_, printScale_);
    painter.translate(project_grid::kPrintHeaderOrigin);
}

void COzoView::PrintPageHeader(QPainter& painter) {
    painter.resetTransform();
    painter.scale(printScale_, printScale_);
    painter.translate(project_grid::kPrintHeaderOrigin);
    const QString title = document_.GetTitle();
    // Measured in the units it is drawn in, so the rectangle holds the whole title.
    const QSize size = painter.fontMetrics().size(Qt::TextSingleLine, title);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextDontClip, title);
    painter.resetTransform();
    painter.scale(printScale_, printScale_);
    painter.translate(project_grid::kPrintOperandsOrigin);
}

void COzoView::OnPrint(QPainter& painter, int page) {
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    PrintPageHeader(painter);
    if (!printPages_ || page < 1 || page > int(printPages_->size())) return;
    const prnPageOpdList& list = (*printPages_)[size_t(page - 1)];
    const OZO_OperStore& operations = document_.OpManager().Store();
    // A page shows what the screen shows about its operands: the operation that made each, and
    // its saves.
    std::unordered_map<int, std::vector<const OZO_Oper*>> saves;
    for (const auto& op : operations.Operations())
        if (op->Executed() && operation_boxes::IsSave(*op) && !op->sourceIds.empty())
            saves[op->sourceIds[0]].push_back(op.get());
    std::vector<const OZO_Oper*> onPage;
    bool first = true;
    for (const auto& handle : list.operands) {
        const std::shared_ptr<OZO_Operand> operand = handle.lock();
        if (!operand) continue;
        if (first) {
            // The page's top-left corner, less the gap, lands on the operands' origin.
            painter.translate(-(list.rectangle.left - gridGap_.width()), -(list.rectangle.top - gridGap_.height()));
            first = false;
        }
        painter.save();
        DrawOperand(painter, *operand);
        painter.restore();
        if (const OZO_Oper* op = operations.FindByOperand(operand.get()); op && op->Executed())
            PrintOperation(painter, *op);
        if (const auto found = saves.find(operand->Id()); found != saves.end())
            onPage.insert(onPage.end(), found->second.begin(), found->second.end());
    }
    // Last, as the screen shows them: over the links that pass a save's box where no room was left.
    for (const OZO_Oper* save : onPage) PrintOperation(painter, *save);
}

void COzoView::PrintOperation(QPainter& painter, const OZO_Oper& op) {
    const int icons = std::min(op.descriptor.iconCount, 4);
    if (icons <= 0) return;
    DrawOperationLinks(painter, op);
    for (int i = 0; i < icons; ++i) {
        const QImage icon = OperationIcon(op.descriptor.iconIds[i]);
        if (icon.isNull()) continue;
        const QRect placed = operationPainter_.IconRect(document_.OpManager().Store(), op, i);
        const QRect target(placed.topLeft(), QSize(project_grid::kPrintIconSize, project_grid::kPrintIconSize));
        // Opaque: the icon covers the links under it.
        painter.fillRect(target, Qt::white);
        painter.drawImage(target, icon);
    }
}

void COzoView::OnEndPrinting() {
    printPages_.reset();
    printPageCount_ = 0;
}

QFont COzoView::PrintFont(const QFont& font) {
    // A size in points is resolved at the printer's resolution and would then be scaled up again
    // with everything else: in pixels of the logical unit it is scaled once, like the thumbnails.
    QFont printed = font;
    if (font.pixelSize() <= 0) printed.setPixelSize(std::max(1, qRound(font.pointSizeF() * 96.0 / 72.0)));
    return printed;
}

bool COzoView::PrintTo(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    painter.setFont(PrintFont(font()));
    OnBeginPrinting(painter, printer);
    // A project without operands still prints its header.
    const int pages = std::max(1, printPageCount_);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) printer.newPage();
        OnPrepareDC(painter, true);
        OnPrint(painter, page);
    }
    painter.end();
    printedPages_ = pages;
    OnEndPrinting();
    return true;
}

void COzoView::OnFilePrint() {
    QPrinter printer(QPrinter::HighResolution);
    if (!OnPreparePrinting(printer)) return;
    PrintTo(printer);
}

void COzoView::OnFilePrintDirect() { PrintTo(SharedPrinter()); }

void COzoView::OnFilePrintPreview() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
    RunModalDialog(preview);
}
