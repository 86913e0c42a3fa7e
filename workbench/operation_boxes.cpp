#include "workbench/operation_boxes.h"

#include <algorithm>
#include <climits>

#include "operations/catalogue/operation_descriptor.h"
#include "operations/operation.h"
#include "workbench/operation_icons.h"

namespace operation_boxes {

namespace {

constexpr int kStep = 1;

int Conflicts(const QRect& box, const std::vector<QRect>& boxes, const std::vector<QLine>& links) {
    int n = 0;
    // A box covered is worse than a line drawn through one.
    for (const QRect& other : boxes) n += box.intersects(other) ? 4 : 0;
    for (const QLine& line : links) n += Crosses(line, box) ? 1 : 0;
    return n;
}

}  // namespace

bool IsSave(const OZO_Oper& op) { return op.descriptor.category == CategorySaveFile && op.descriptor.iconCount > 0; }

QRect SearchArea(const OZO_Rect& source) {
    // The row gap is half a cell high; a pixel of it is left to each neighbouring row. The strips of
    // the gaps above and below the source, at its right end, are the places of a fenced-in gap.
    const int gap = source.Height() / 2 - 1;
    return QRect(QPoint(source.right - kOperationIconSize, source.top - gap),
                 QPoint(source.right + kOperationIconSize - 1, source.bottom + gap - 1));
}

bool Crosses(const QLine& line, const QRect& box) {
    // Pixel centres: the box's outermost pixels may be touched, what lies inside them may not.
    const double x0 = box.left() + 0.5, x1 = box.right() - 0.5;
    const double y0 = box.top() + 0.5, y1 = box.bottom() - 0.5;
    if (x1 <= x0 || y1 <= y0) return false;
    const double px = line.x1(), py = line.y1();
    const double dx = line.x2() - px, dy = line.y2() - py;
    double enter = 0.0, leave = 1.0;
    // Liang-Barsky: the part of the segment within each pair of edges.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {px - x0, x1 - px, py - y0, y1 - py};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] <= 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) enter = std::max(enter, t);
        else leave = std::min(leave, t);
        if (enter >= leave) return false;
    }
    return true;
}

QRect SaveBox(const OZO_Rect& source, const std::vector<QRect>& boxes, const std::vector<QLine>& links) {
    const int size = kOperationIconSize;
    const int gap = source.Height() / 2 - 1;
    const int top = source.top - gap, bottom = source.bottom + gap - 1;
    const int home = (source.top + source.bottom) / 2 - size / 2;
    QRect best(source.right, home, size, size);
    int fewest = INT_MAX;
    auto free = [&](const QRect& box) {
        const int n = Conflicts(box, boxes, links);
        if (n < fewest) {
            fewest = n;
            best = box;
        }
        return n == 0;
    };
    // Nearest first, and up before down: the links leave the source towards the right and down.
    for (int m = 0; home - m >= top || home + m + size - 1 <= bottom; m += kStep) {
        for (const int dy : {-m, m}) {
            const QRect box(source.right, home + dy, size, size);
            if (box.top() < top || box.bottom() > bottom) continue;
            if (free(box)) return box;
        }
    }
    // Links up and down fence the gap in: the box goes under the source's right end, else over it,
    // where no link runs (links join a source's right side to the next column).
    const int left = source.right - size;
    for (int y = source.bottom + 1; y + size - 1 <= bottom; y += kStep)
        if (free(QRect(left, y, size, size))) return best;
    for (int y = source.top - size - 1; y >= top; y -= kStep)
        if (free(QRect(left, y, size, size))) return best;
    return best;
}

}  // namespace operation_boxes
