#pragma once
#include <QString>

class OZO_ImgDoc;
class QObject;
struct OZO_Rect;

// What an image operand asks of windows: the region selection window, the pixel editor and its
// repaint. The window layer implements it (operand_views/operand_windows.h) and installs it when a
// program or a window test starts; without it an image opens no window and its requests answer
// ST_NOT_FOR_TYPE.
class OZO_ImageWindows {
public:
    virtual ~OZO_ImageWindows() = default;
    // Opens the region selection window over the document, presetting and later filling *rectangle;
    // 0 or a status. owner, a window or null, hears of the answer.
    virtual int OpenRegionSelection(OZO_ImgDoc& document, OZO_Rect* rectangle, QObject* owner) = 0;
    // Opens the pixel editor of the document (one at a time); 0 or a status.
    virtual int OpenPixelEditor(OZO_ImgDoc& document, QObject* ownerDialog, const QString& title) = 0;
    // The open editor shows its bitmap again, after the document rendered into it.
    virtual void RepaintEditor(OZO_ImgDoc& document) = 0;
    // Detaches the open editor from the document and deletes it.
    virtual void CloseEditor(OZO_ImgDoc& document) = 0;
};

// Installs the windows (not owned; they must outlive every image operand); null removes them.
// Thread-safe.
void SetImageWindows(OZO_ImageWindows* windows);
OZO_ImageWindows* ImageWindows();
