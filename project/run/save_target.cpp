#include "project/run/save_target.h"

#include "io/image_file.h"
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
