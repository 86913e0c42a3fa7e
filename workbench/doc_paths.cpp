/*
 * Path rules that work on strings and file-existence checks alone; nothing is created on disk.
 */
#include "workbench/doc_paths.h"

#include <QFileInfo>

QString WithProjectExtension(const QString& path) {
    if (path.endsWith(QStringLiteral(".ozj"), Qt::CaseSensitive)) return path;
    return path + QStringLiteral(".ozj");
}

QString DefaultProjectName(int first, const QDir& folder, const QStringList& takenPaths) {
    // Values below 1 count from 1; if OZOproj1.ozj is taken, OZOproj2.ozj is tried.
    for (int n = first < 1 ? 1 : first;; ++n) {
        const QString name = QStringLiteral("OZOproj%1.ozj").arg(n);
        const QString path = folder.absoluteFilePath(name);
        if (!takenPaths.contains(path) && !QFileInfo::exists(path)) return name;
    }
}
