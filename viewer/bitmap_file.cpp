/*
 * Turns display bitmaps into BMP file bytes, Qt pictures and clipboard contents, and works out
 * print layout. WriteBitmapFile serialises through BitmapFileBytes and passes the result to an
 * atomic file. A copy runs through the ViewerClipboard interface: OpenForCopy opens and empties
 * the board, then the caller sets the bitmap, then any text, and closes it. Text must follow the
 * bitmap, because the Qt board's SetBitmap replaces the whole content while SetText carries the
 * old formats over.
 */
#include "viewer/bitmap_file.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>

#include "engine/core/status_codes.h"
#include "io/atomic_file.h"

using namespace OZOengine::status_codes;

namespace {

// Writes the low byte first whatever the machine's byte order: 0x1234 is stored as 34 12.
void PutU16(char* p, uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void PutU32(char* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = char((v >> (8 * k)) & 0xFF);
}

class QtClipboard : public ViewerClipboard {
public:
    bool SetText(const QString& text) override {
        // Keeps the formats already set: the bitmap and its text travel together.
        auto* data = new QMimeData;
        // The formats are copied before setMimeData, which replaces the old object and makes it
        // unusable.
        if (const QMimeData* old = QGuiApplication::clipboard()->mimeData())
            for (const QString& format : old->formats()) data->setData(format, old->data(format));
        data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data);
        return QGuiApplication::clipboard()->mimeData() != nullptr;
    }
    bool Open() override { return QGuiApplication::clipboard() != nullptr; }
    bool Empty() override {
        QGuiApplication::clipboard()->clear();
        return true;
    }
    bool SetBitmap(const QByteArray& bmpFile, const QImage& image) override {
        auto* data = new QMimeData;
        data->setData("image/bmp", bmpFile);
        data->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(data);
        return QGuiApplication::clipboard()->mimeData() != nullptr;
    }
    void Close() override {}
};

}  // namespace

QByteArray BitmapFileBytes(const OZO_BMP& bitmap) {
    if (!bitmap.Block()) return QByteArray();
    // Bitmaps above 8 bits have no colour table, so their pixels start right after the header.
    const uint64_t table = bitmap.Bits() <= 8 ? uint64_t(OZO_BMP::kTableBytes) : 0;
    const uint64_t offset = 14 + OZO_BMP::kHeaderBytes + table;
    // The block already holds header, table and rows, so only the 14 bytes of the file header are
    // added.
    const uint64_t size = 14 + bitmap.BlockSize();
    QByteArray bytes(qsizetype(size), '\0');
    char* p = bytes.data();
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + 2, uint32_t(size));
    PutU16(p + 6, 0);
    PutU16(p + 8, 0);
    PutU32(p + 10, uint32_t(offset));
    std::copy(bitmap.Block(), bitmap.Block() + bitmap.BlockSize(), reinterpret_cast<uint8_t*>(p + 14));
    return bytes;
}

int WriteBitmapFile(const std::string& fileName, const OZO_BMP& bitmap) {
    // Written beside the target and renamed over it when complete: a failed save keeps the old file.
    OZOio::AtomicFile file(fileName, OZOio::AtomicFile::Sync::kNo);
    // A pipe, a socket or a device is refused unopened, as a failed write.
    if (!file.Open()) return file.TargetRefused() ? ST_BMP_WRITE_FAILED : ST_BMP_CANNOT_CREATE;
    const QByteArray bytes = BitmapFileBytes(bitmap);
    const bool written = !bytes.isEmpty() && file.Write(bytes.constData(), size_t(bytes.size()));
    return file.Commit() && written ? 0 : ST_BMP_WRITE_FAILED;
}

QImage BitmapToImage(const OZO_BMP& bitmap) {
    const int w = bitmap.Width(), h = bitmap.Height();
    if (!bitmap.Pixels() || w <= 0 || h <= 0) return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    const uint8_t* table = bitmap.ColourTable();
    for (int y = 0; y < h; ++y) {
        // Stored rows run bottom-up: with h = 3, picture row 0 comes from stored row 2.
        const uint8_t* s = bitmap.StoredRow(h - 1 - y);
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (bitmap.Bits() == 8) {
            for (int x = 0; x < w; ++x) {
                // Table entries take four bytes with blue first, so the channels are read in
                // reverse for qRgb.
                const uint8_t* e = table + 4 * s[x];
                d[x] = qRgb(e[2], e[1], e[0]);
            }
        } else {
            for (int x = 0; x < w; ++x) d[x] = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
        }
    }
    return image;
}

bool ViewerClipboard::SetText(const QString&) { return false; }

ViewerClipboard& SystemClipboard() {
    static QtClipboard clipboard;
    return clipboard;
}

// Compares the two aspect ratios to find the side that limits the size. A 100 x 100 picture on a
// 200 x 100 page has ratio 1 against 2, so the height fills the page and the result is 100 x 100
// at x = 50, y = 0.
QRect PrintLayout(int pageWidth, int pageHeight, int width, int height) {
    const int d = pageWidth, e = pageHeight;
    if (e <= 0 || height <= 0 || d <= 0 || width <= 0) return QRect();
    const float r = float(width) / float(height);
    int w, h;
    if (r > float(d) / float(e)) {
        w = d;
        h = int(float(d) / r);
    } else {
        h = e;
        w = int(float(e) * r);
    }
    return QRect((d - w) / 2, (e - h) / 2, w, h);
}

QString PrintTitle(const QString& caption) { return caption.size() > 31 ? caption.left(31) : caption; }

bool OpenForCopy(ViewerClipboard& board, const std::function<void(const QString&)>& say) {
    if (!board.Open()) {
        say(QStringLiteral("Cannot open the Clipboard"));
        return false;
    }
    // The board is open by now, so a failure here has to close it; on success it stays open for
    // the caller to fill and close.
    if (!board.Empty()) {
        board.Close();
        say(QStringLiteral("Cannot empty the Clipboard"));
        return false;
    }
    return true;
}
