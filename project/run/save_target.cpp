/*
 * Builds the path a save writes, and turns paths into absolute ones. The operation code and file
 * type choose the extension in one switch, whether the base name comes from the caller's strings
 * or from the operand, so equal base names give equal paths. An empty result means the combination
 * writes no file that can be named here. Making a path absolute is a separate step, which goes
 * through Qt only when a plain scan of the bytes can't show that the path is already in its final
 * form.
 */
#include "project/run/save_target.h"

#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <string_view>

#include "io/image_file.h"
#include "operands/operand.h"
#include "operands/output_folder.h"
#include "operations/catalogue/operation_catalogue.h"
#include "platform/events/utf8_text.h"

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

std::string SaveTargetOf(int opCode, int fileType, const std::string& sourceName, const std::string& name,
                         const std::string& folder) {
    return SaveTargetPath(opCode, fileType, OZOoperands::OutputBaseNameOf(sourceName, name, folder));
}

std::string SaveTargetOf(int opCode, int fileType, const OZO_Operand& source) {
    return SaveTargetPath(opCode, fileType, source.OutputBaseName());
}

namespace {

bool IsCleanAbsolute(std::string_view path) {
    // The size test comes first because front() and back() need a non-empty view; it also sends
    // "/" alone to Qt.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    for (const char c : path)
        if (c <= 0 || c > 0x7e) return false;  // control and non-ASCII bytes go through QString
    for (size_t at = 1; at <= path.size();) {
        // min turns npos into the path's size, so the last part is checked too: "/a/.." gives "a",
        // then "..", and is refused.
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

std::string AbsoluteFilePath(const std::string& path) {
    if (IsCleanAbsolute(path)) return path;
    // The length is passed along, so the conversion doesn't stop at a NUL byte inside the path.
    return ozo::Utf8(QFileInfo(QString::fromUtf8(path.data(), qsizetype(path.size()))).absoluteFilePath());
}
