#pragma once
// A document and its project view on a fake frame, with an operand or two and the questions asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/status_messages.h"
#include "operands/image_operand.h"
#include "operands/operand_store.h"
#include "platform/events/question_hook.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/command_table.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"

namespace ozotest {

// One project window: a document, its view on a fake frame. Steps the manager posts go to `posts`
// unless a test lets the view's run loop take them.
struct Workbench {
    Workbench() {
        TestApplication();
        OZOengine::OZO_EReport::PopulateMessages();
        view = std::make_unique<COzoView>(doc, frame);
        fakeView.target = &posts;
        doc.OpManager().SetView(&fakeView);
        doc.OpdManager().ClaimOwnerView(view.get());
        SetQuestionHook([this](const OZO_Question& q) {
            questions.push_back(q);
            return OZO_Answer{};  // Cancel
        });
    }
    ~Workbench() {
        QCoreApplication::instance()->removeEventFilter(&postOrder);
        view.reset();
        doc.OpManager().SetView(nullptr);
        SetQuestionHook({});
        SetModalDialogRunner({});
    }
    // The steps go to the view's own run loop.
    void RunInView() {
        doc.OpManager().SetView(view.get());
        // Called before the view's Esc filter, which reads every event: a message from the worker is
        // read once its post has ended (Qt's queue synchronises where ThreadSanitizer cannot see).
        postOrder.posting = &doc.OpManager();
        QCoreApplication::instance()->installEventFilter(&postOrder);
    }

    // An 8-bit 5 x 4 image; pixel i holds 3 * i + id.
    OZO_ImgDoc* AddImage(int id, const OZO_Rect& frame) {
        auto image = std::make_unique<OZO_ImgDoc>(frame, 5, 4, 2, true);
        image->AssignId(id);
        image->SetName("img" + std::to_string(id));
        image->SetInputFlag(1);
        uint8_t* pixels = image->Image()->store->Pin();
        for (int i = 0; i < 20; ++i) pixels[i] = uint8_t(3 * i + id);
        image->Image()->store->Unpin();
        image->Image()->PixelsChanged();
        doc.OpdManager().BeginTransaction();
        auto* raw = static_cast<OZO_ImgDoc*>(doc.OpdManager().RegisterOperand(std::move(image)));
        doc.OpdManager().SetCurrentOperand(raw);
        return raw;
    }
    OZO_ValDoc* AddValue(int id, const OZO_Rect& frame, double v) {
        auto value = std::make_unique<OZO_ValDoc>(id, OZOengine::PixelValue::Real(v), frame);
        value->SetName("v" + std::to_string(id));
        doc.OpdManager().BeginTransaction();
        auto* raw = static_cast<OZO_ValDoc*>(doc.OpdManager().RegisterOperand(std::move(value)));
        doc.OpdManager().SetCurrentOperand(raw);
        return raw;
    }
    const OZO_OperLog& Log() { return doc.LogManager().OperationLog(); }
    OZO_ProjLogMng& Logs() { return doc.LogManager(); }
    // The run has ended: the log's last block is done and the worker released.
    bool RunToEnd() {
        return ProcessEventsUntil([&] {
            return !doc.OpManager().IsWorkerRunning() && doc.OpManager().Execution().Current() == nullptr &&
                   !Log().Lines().empty() && Log().CurrentLine() == int(Log().Lines().size()) - 1;
        });
    }

    COzoDoc doc;
    DeliveredCounter postOrder;
    FakeFrame frame;
    Recorder posts;
    FakeView fakeView;
    std::unique_ptr<COzoView> view;
    std::vector<OZO_Question> questions;
};

}  // namespace ozotest
