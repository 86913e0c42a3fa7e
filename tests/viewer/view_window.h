/*
 * Opens a viewer window on an image built by a test and keeps whatever the window posts in a
 * vector. OpenViewer builds a palettizer from the image, maps the image through it into a bitmap
 * and gives the bitmap to the window, which refers to image and palettizer by plain pointer. The
 * returned Viewer owns the whole set, so it has to outlive any reference taken from it.
 */
#pragma once
// A viewer window on an image made in the test, as the start-up makes it, with the workbench's
// messages recorded in place of the notifier.
#include <QCoreApplication>
#include <memory>
#include <vector>

#include "engine/image.h"
#include "platform/qt/viewer_channel.h"
#include "tests/platform/qt_application.h"
#include "viewer/image_view.h"
#include "viewer/image_view_app.h"

namespace ozotest {

// Member order matters: the window points to image and palettizer, and reverse destruction takes
// it down before them.
struct ViewerWindow {
    std::unique_ptr<OZOengine::OZO_Image> image;
    std::unique_ptr<OZO_Palettizer> palettizer;
    std::unique_ptr<OZO_ImgView> window;
    std::vector<ozo::ChannelRecord> posts;

};

// The window through ->, the rest by name.
class Viewer {
public:
    explicit Viewer(std::unique_ptr<ViewerWindow> d) : d_(std::move(d)) {}
    OZO_ImgView& operator*() const { return *d_->window; }
    OZO_ImgView* operator->() const { return d_->window.get(); }
    std::vector<ozo::ChannelRecord>& posts() const { return d_->posts; }
    OZOengine::OZO_Image& image() const { return *d_->image; }
    OZO_Palettizer& palettizer() const { return *d_->palettizer; }

private:
    std::unique_ptr<ViewerWindow> d_;
};

inline Viewer OpenViewer(std::unique_ptr<OZOengine::OZO_Image> image, int operandId = 7,
                                                const ozoImageCmdLnInfo& info = {}) {
    TestApplication();
    auto v = std::make_unique<ViewerWindow>();
    v->image = std::move(image);
    OZOengine::OZO_Image& im = *v->image;
    v->palettizer = BuildViewerPalettizer(im, info, nullptr, 0);
    const uint64_t entries = v->palettizer->Entries();
    // An 8-bit image with 256 entries gets a colour table of 256; a 16-bit one gets no table and a
    // count of 0.
    const bool table = im.format.bpp <= 8 && entries >= 1 && entries <= 256;
    auto bitmap = std::make_unique<OZO_BMP>(im.width, im.height, im.format.bpp, table, table ? int(entries) : 0);
    EXPECT_EQ(MapImageToBitmap(*v->palettizer, *bitmap, im), 0);
    v->window = std::make_unique<OZO_ImgView>(std::move(bitmap), v->image.get());
    v->window->palettizer = v->palettizer.get();
    v->window->operandId = operandId;
    v->window->caption = "test picture";
    if (im.TypeCode() == 8 || im.TypeCode() == 9) {
        v->window->magnitudes.minimum = im.GetMinMagnitude();
        v->window->magnitudes.maximum = im.GetMaxMagnitude();
    }
    // The hook keeps this address, which stays valid when the Viewer is moved, because only the
    // unique_ptr changes hands.
    ViewerWindow* raw = v.get();
    // Set before resize and show, so that posts made during them are recorded too.
    v->window->postHook = [raw](uint32_t m, uint64_t w, int64_t l) { raw->posts.push_back({m, w, l}); };
    v->window->resize(400, 300);
    v->window->show();
    QCoreApplication::processEvents();
    return Viewer(std::move(v));
}

}  // namespace ozotest
