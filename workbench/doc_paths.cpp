#include "workbench/doc_paths.h"

#include <QFileInfo>
#include <string>

#include "io/image_file.h"
#include "operations/catalogue/operation_catalogue.h"

QString WithProjectExtension(const QString& path) {
    if (path.endsWith(QStringLiteral(".ozj"), Qt::CaseSensitive)) return path;
    return path + QStringLiteral(".ozj");
}

QString DefaultProjectName(int first, const QDir& folder, const QStringList& takenPaths) {
    for (int n = first < 1 ? 1 : first;; ++n) {
        const QString name = QStringLiteral("OZOproj%1.ozj").arg(n);
        const QString path = folder.absoluteFilePath(name);
        if (!takenPaths.contains(path) && !QFileInfo::exists(path)) return name;
    }
}

std::string SaveTargetPath(int opCode, int fileType, const std::string& outputBaseName) {
    switch (opCode) {
        case operation_code::OZO_ifsaveOp:
            // As the image writers name their files.
            switch (fileType) {
                case OZOio::FILE_TIFF: return outputBaseName + ".tif";
                case OZOio::FILE_BMP: return outputBaseName + ".bmp";
                case OZOio::FILE_JPEG: return outputBaseName + ".jpg";
                case OZOio::FILE_TEXT: return outputBaseName + ".txt";
                default: return {};
            }
        case operation_code::OZO_vfsaveOp: return outputBaseName + ".txt";
        case operation_code::OZO_iSaveHistoTxtOp: return outputBaseName + ".histo.csv";
        default: return {};
    }
}
