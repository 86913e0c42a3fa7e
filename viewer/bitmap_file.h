#pragma once
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <functional>
#include <string>

#include "operands/display_bitmap.h"

// A display bitmap as a standard BMP file: the 14-byte file header (signature "BM", the file size,
// two reserved words, the offset of the pixels), then the bitmap's block (header, for 8-bit bitmaps
// the 1024-byte colour table, the rows bottom-up).
QByteArray BitmapFileBytes(const OZO_BMP& bitmap);
// 0, ST_BMP_CANNOT_CREATE when the file cannot be created, ST_BMP_WRITE_FAILED when writing fails.
int WriteBitmapFile(const std::string& fileName, const OZO_BMP& bitmap);
// The bitmap as a picture, upright.
QImage BitmapToImage(const OZO_BMP& bitmap);

// Where copied pictures go. The steps of a copy can each fail; tests put a fake in its place.
class ViewerClipboard {
public:
    virtual ~ViewerClipboard() = default;
    virtual bool Open() = 0;
    virtual bool Empty() = 0;
    // The BMP file's bytes as "image/bmp" and the picture as an image.
    virtual bool SetBitmap(const QByteArray& bmpFile, const QImage& image) = 0;
    // Text beside what is already set (the analysis windows' listings); false when it cannot be set.
    virtual bool SetText(const QString& text);
    virtual void Close() = 0;
};
// The application's clipboard.
ViewerClipboard& SystemClipboard();
// Opens and empties the board for a copy; when either fails, says which through `say` and leaves
// the board closed.
bool OpenForCopy(ViewerClipboard& board, const std::function<void(const QString&)>& say);

// The picture's rectangle on a printed page of D x E device pixels for a w x h picture: as wide as
// the page when relatively wider, else as high, centred; empty when E or h is 0.
QRect PrintLayout(int pageWidth, int pageHeight, int width, int height);
// The print title: the caption cut to its first 31 characters.
QString PrintTitle(const QString& caption);
