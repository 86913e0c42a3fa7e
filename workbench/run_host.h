#pragma once
#include <QObject>

#include "operands/operand.h"

// What the operation manager needs of the project view; the workbench window fills it in, tests fake
// it. GUI thread only, except MessageTarget, which the worker uses to post.
class OZO_RunView {
public:
    virtual ~OZO_RunView() = default;
    // Where UM_RUN_STEP, UM_OPERATION_DONE and UM_VIEWER_CLOSED are posted; null once the view's
    // window is gone.
    virtual QObject* MessageTarget() = 0;
    // The view's cursor: an operation cursor's resource id, or 0x7F00 for the arrow.
    virtual void SetClassCursor(int cursorId) = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // Erase and repaint the whole view.
    virtual void InvalidateView() = 0;
    // The frame's modal state while a region is selected.
    virtual void BeginModalState() = 0;
    // The view as the owner of operands and dialogs; may be null in tests.
    virtual OZO_View* Widget() = 0;
};
