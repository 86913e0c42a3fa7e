#include "project/run/save_target.h"

#include "io/image_file.h"
#include "operands/operand.h"
#include "operands/output_folder.h"
#include "operations/catalogue/operation_catalogue.h"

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
