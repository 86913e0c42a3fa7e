// The viewer window's grain-size command.
#include <QGuiApplication>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "engine/image.h"
#include "platform/qt/question_dialogs.h"
#include "viewer/grain_size.h"
#include "viewer/grain_size_dialog.h"
#include "viewer/image_view.h"
#include "viewer/viewer_random.h"

using namespace OZOengine::status_codes;

void OZO_ImgView::OnAstmGrainSize() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::function<int()> random = grainRandom ? grainRandom : [] { return ViewerRand(); };
    GrainSizeCalculator calculator(image_, metresPerPixel, std::move(random));
    const int status = calculator.binary ? calculator.Run() : ST_BINARY_ONLY;
    QGuiApplication::restoreOverrideCursor();
    if (status != 0) {
        // The number alone tells the user nothing: the message table's text follows it.
        QString text = QString::asprintf("Cannot calculate grain size number! Error number %d", status);
        const std::string reason = OZOengine::OZO_EReport::GetMessageText(status);
        if (reason != OZOengine::OZO_EReport::kUnknownCodeText) text += "\n" + QString::fromStdString(reason);
        Message(text);
    }
    if (status != 0 && status != ST_GRAIN_SIZE_TOO_FEW_INTERCEPTS) return;
    // Modal, without a parent window; the viewer closes it when it closes itself.
    OZO_DlgASTM_Grain dialog(calculator.Values());
    analysisWindows.Add(&dialog);
    RunModalDialog(dialog);
}
