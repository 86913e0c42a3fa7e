#pragma once
#include <QColor>
#include <cstdint>

// The workbench's display and print defaults: fixed values, read by the project view, the memory
// manager, the set-value operation and the batch file lists. Colours are 0x00BBGGRR values.
namespace app_defaults {
inline constexpr int ThumbnailHorizontalDimension = 120;
inline constexpr int ThumbnailVerticalDimension = 90;
inline constexpr int PrinterLeftMargin = 20;
inline constexpr int PrinterTopMargin = 10;
inline constexpr int PrinterOffsetBetweenChainsOfOperations = 100;
inline constexpr int ValueOperandDisplayPrecision = 7;
inline constexpr float RatioOfAvailableMemoryToTotalPhysicalMemoryInitialisingMemoryMenagement = 0.5f;
inline constexpr int MaximumNumberOfFileListsInProject = 4;
inline constexpr uint32_t ProjectBackgroundColour = 0xE0FFFF;
inline constexpr uint32_t CalibratedProjectBackgroundColour = 0xFFFFD0;

// A 0x00BBGGRR value as a colour.
inline QColor ColourFromRef(uint32_t ref) {
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}
}  // namespace app_defaults
