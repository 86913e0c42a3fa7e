#pragma once
#include <QString>
#include <memory>

#include "operands/display_bitmap.h"
#include "operands/scroll_wind.h"

namespace OZOengine { class OZO_Image; }
namespace ozo { class ViewerNotifier; }
class OZO_Palettizer;

// The viewer's window: the display bitmap at its own size, scrolling when the window is smaller.
// Tells the workbench when it closes.
class OZO_ImgView : public CScrollWind {
public:
    // Owns the bitmap; the image, palettizer and notifier stay the application's.
    OZO_ImgView(std::unique_ptr<OZO_BMP> bitmap, OZOengine::OZO_Image* image, QWidget* parent = nullptr);
    ~OZO_ImgView() override;

    void OnDraw(QPainter& painter) override;

    OZO_BMP* Bitmap() const { return bitmap_.get(); }
    OZOengine::OZO_Image* Image() const { return image_; }

    ozo::ViewerNotifier* notifier = nullptr;
    int operandId = 0;
    QString caption;
    OZO_Palettizer* palettizer = nullptr;
    double metresPerPixel = 0.0;
    // Called at the first paint (the benchmark's mark).
    void (*onFirstPaint)() = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<OZO_BMP> bitmap_;
    OZOengine::OZO_Image* image_ = nullptr;
    bool painted_ = false;
    bool closedPosted_ = false;
};
