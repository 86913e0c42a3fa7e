/*
 * Turns cursor ids into Qt cursors: the picture folder is scanned once into a map of id to source
 * number, and a picture is loaded when its id is first asked for, then served from a cache.
 */
#include "workbench/operation_cursors.h"

#include <QDir>
#include <QPixmap>
#include <QRegularExpression>

#include "project/run_host.h"

namespace {

constexpr int kArrowCursor = OZO_RunView::kArrowCursor;
constexpr int kWaitCursor = 0x7F02;   // IDC_WAIT
constexpr const char* kFolder = ":/cursors";

}  // namespace

const std::map<int, int>& OperationCursorSources() {
    // The pictures are named "<id>-source-<n>.png".
    static const std::map<int, int> sources = [] {
        std::map<int, int> found;
        const QRegularExpression name(QStringLiteral("^(\\d+)-source-(\\d)\\.png$"));
        for (const QString& file : QDir(QString::fromLatin1(kFolder)).entryList(QDir::Files)) {
            const QRegularExpressionMatch m = name.match(file);
            // If two pictures share an id, the one listed later wins.
            if (m.hasMatch()) found[m.captured(1).toInt()] = m.captured(2).toInt();
        }
        return found;
    }();
    return sources;
}

QCursor ViewCursor(int cursorId) {
    if (cursorId == kArrowCursor) return Qt::ArrowCursor;
    if (cursorId == kWaitCursor) return Qt::WaitCursor;
    static std::map<int, QCursor> made;
    if (const auto it = made.find(cursorId); it != made.end()) return it->second;
    const auto& sources = OperationCursorSources();
    const auto source = sources.find(cursorId);
    if (source == sources.end()) return Qt::CrossCursor;
    // The name is rebuilt from the two numbers, so id 130 with source 2 loads
    // ":/cursors/130-source-2.png"; file names must therefore write the id without leading zeros.
    const QPixmap picture(QStringLiteral("%1/%2-source-%3.png").arg(QString::fromLatin1(kFolder)).arg(cursorId).arg(source->second));
    // The hot spot is the arrow's tip.
    const QCursor cursor = picture.isNull() ? QCursor(Qt::CrossCursor) : QCursor(picture, 0, 0);
    // The cross standing in for an unreadable picture is stored too, so loading is not tried
    // again.
    made.emplace(cursorId, cursor);
    return cursor;
}
