// The commands that put input and save operations into the log: open image files (one step for all
// pages of a multi-page file), dropped files, values, and the image, value and histogram saves.
#include <memory>
#include <string>

#include "io/image_formats.h"
#include "operations/operation_families.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "project/run_host.h"

namespace {

// Where the extension starts: the last "." of the last path component, or npos when that component
// has none. A dot in a folder name ("/data/v1.2/cell") is no extension.
size_t ExtensionStart(const std::string& path) {
    // Only "/" separates folders. In "/data/v1.2/cell" the last dot is at 8 and the last slash at
    // 10, so the dot belongs to a folder and npos is returned. A bare "scan.tif" has no slash and
    // gives 4.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

// An input or save operation appended as one interactive step: its block after the executed part of
// the log, one undo record and one run step.
void AppendAsStep(OZO_OpMangr& manager, OZO_Oper& op) {
    // The undo record has to be on the stack before the step runs: ExecuteNextStep takes the top
    // record as the step's own, and UndoFailedStep takes back that one when the step fails. The
    // callers free op when they return; the operation that runs is rebuilt from the logged block.
    manager.AppendToLog(&op);
    manager.PushTransaction();
    manager.PostRunStep();
}

}  // namespace

void OZO_OpMangr::AddImageOperand(const OZO_Rect& anchor) {
    if (RefuseWhileWorking() || !logManager || !operandManager) return;
    const std::string path = AskImageFiles("bmp");
    if (path.empty()) {
        // A cancelled insertion ends the edit.
        if (editing_.editMode_ == OZO_EditKind::InsertInputBefore) SetEditKind(OZO_EditKind::None);
        return;
    }
    // A file that cannot be opened counts 0 pages and goes the way of a single image, so it is
    // still logged as a step.
    const int pages = CountImagePages(path);
    OZO_Rect frame = anchor;
    if (editing_.editMode_ == OZO_EditKind::InsertInputBefore)
        frame = operandManager->Store().FindFreePlace(anchor.top, anchor.left, {});
    if (pages < 2) {
        OpenImageFile(frame, path);
        return;
    }
    // The pages of one file would each need the insert-before renumbering; inserting them is refused.
    if (editing_.editMode_ == OZO_EditKind::InsertInputBefore) {
        SetEditKind(OZO_EditKind::None);
        return;
    }
    // With replaying_ off, ExecuteNextStep runs the step under the record pushed below instead of
    // pushing one through PrepareNextStep.
    execution_.replaying_ = false;
    // Cut once, before the loop appends: the pages' blocks then follow the executed part of the
    // log, and a cut between pages could take earlier ones away.
    logManager->TruncateLog(logManager->OperationLog().CurrentLine());
    int nextId = static_cast<int>(operandManager->Store().Count()) + 1;
    std::vector<int> takenTops;
    OpenMultiPageFile(pages, anchor, path, nextId, takenTops);
    PushTransaction();
    PostRunStep();
}

// An empty path means the dialog was cancelled; callers test for that and nothing else.
std::string OZO_OpMangr::AskImageFiles(const std::string& defaultExtension) {
    OZO_Question q;
    q.kind = OZO_Question::OpenFile;
    q.defaultExtension = defaultExtension;
    q.owner = OwnerWindow(view);
    const OZO_Answer answer = Ask(q);
    return answer.button == OZO_Answer::kIdOk ? answer.path : std::string();
}

// Opens the file just to count and closes it on return. The error code is dropped: an empty path
// or a file that does not open gives 0.
int OZO_OpMangr::CountImagePages(const std::string& path) {
    if (path.empty()) return 0;
    int error = 0;
    const std::unique_ptr<OZOio::OZO_ImgFile> file = OZOio::OpenImageFile(path, &error, 0);
    return file ? file->CountPages() : 0;
}

void OZO_OpMangr::OpenImageFile(const OZO_Rect& frame, const std::string& path) {
    if (!logManager || !operandManager) return;
    const OZO_Operand* clicked = operandManager->CurrentOperand();
    // An inserted input takes the number of the clicked operand, any other the next one after the
    // store's count. With 3 operands, inserting before operand 2 makes the new one 2, while a
    // plain open makes it 4.
    const int id = editing_.editMode_ == OZO_EditKind::InsertInputBefore && clicked
                       ? clicked->Id()
                       : static_cast<int>(operandManager->Store().Count()) + 1;
    auto op = std::make_unique<OZO_ifopenOp>(id, path, frame);
    const size_t dot = ExtensionStart(path);
    const std::string base = dot == std::string::npos ? std::string() : path.substr(0, dot);
    // Adopted after the block is in the log: appending to an empty log truncates at line -1, which
    // empties the base name.
    if (editing_.editMode_ == OZO_EditKind::InsertInputBefore) {
        InsertInputOperationBefore(op.get());
        DropPendingOperation();
        // The name is adopted before the re-run starts, because RunOperation adopts the first
        // destination's name when it finds the base name still empty.
        AdoptBaseName(base);
        if (editing_.rerunPending_) StartFirstStep();
        return;
    }
    AppendAsStep(*this, *op);
    AdoptBaseName(base);
}

// Appends one input block per page and leaves the undo record and the run step to the caller.
// nextId and takenTops are carried in and out, so a caller with several files continues the
// numbering and the placing.
void OZO_OpMangr::OpenMultiPageFile(int pageCount, OZO_Rect anchor, const std::string& path, int& nextId,
                                    std::vector<int>& takenTops) {
    if (!logManager || !operandManager) return;
    const size_t dot = ExtensionStart(path);
    const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    for (int k = 0; k < pageCount; ++k) {
        // The pages are only logged so far and have no operands in the store, so their places are
        // passed in takenTops. Each search starts from the frame found before it.
        const OZO_Rect frame = operandManager->Store().FindFreePlace(anchor.top, anchor.left, takenTops);
        anchor = frame;
        // Page k is named inside the path: "/data/stack.tif" with 3 pages gives
        // "/data/stack_$0.tif" to "/data/stack_$2.tif". Without an extension the suffix ends the
        // path.
        OZO_ifopenOp op(nextId, stem + "_$" + std::to_string(k) + extension, frame);
        logManager->AppendBlock(op.recordLines);
        ++nextId;
        takenTops.push_back(frame.top);
    }
}

// Writes blocks only: no undo record is pushed and no run step posted here. With 3 operands in the
// store, a single image, a 2-page file and another image get the ids 4, 5 and 6, then 7.
void OZO_OpMangr::OpenDroppedFiles(OZO_Rect anchor, const std::vector<std::string>& names) {
    if (RefuseWhileWorking() || !logManager || !operandManager) return;
    logManager->TruncateLog(logManager->OperationLog().CurrentLine());
    int nextId = static_cast<int>(operandManager->Store().Count()) + 1;
    std::vector<int> takenTops;
    for (const std::string& name : names) {
        const OZO_Rect frame = operandManager->Store().FindFreePlace(anchor.top, anchor.left, takenTops);
        anchor = frame;
        const int pages = CountImagePages(name);
        if (pages < 2) {
            OZO_ifopenOp op(nextId, name, frame);
            logManager->AppendBlock(op.recordLines);
            ++nextId;
            takenTops.push_back(frame.top);
        } else {
            // This frame's top is not put in takenTops first, since the first page searches from
            // the frame again and may take it.
            OpenMultiPageFile(pages, frame, name, nextId, takenTops);
        }
    }
}

void OZO_OpMangr::AddValueOperand(const OZO_Rect& anchor, QPoint scrollOffset) {
    if (RefuseWhileWorking() || !operandManager) return;
    OZO_Question q;
    q.kind = OZO_Question::Value;
    // The anchor counts from the start of the scrolled content, the dialog's position from its
    // visible part: left 500 scrolled by 120 asks at 380. The logged frame stays unscrolled.
    q.position = QPoint(anchor.left - scrollOffset.x(), anchor.top - scrollOffset.y());
    q.owner = OwnerWindow(view);
    OZO_Rect frame = anchor;
    if (editing_.editMode_ == OZO_EditKind::InsertInputBefore)
        frame = operandManager->Store().FindFreePlace(anchor.top, anchor.left, {});
    const OZO_Answer answer = Ask(q);
    if (answer.button != OZO_Answer::kIdOk) {
        if (editing_.editMode_ == OZO_EditKind::InsertInputBefore) SetEditKind(OZO_EditKind::None);
        return;
    }
    AddValueOperandToLog(answer.value.ToText(7), frame);
}

void OZO_OpMangr::AddValueOperandToLog(const std::string& valueText, const OZO_Rect& frame) {
    if (RefuseWhileWorking() || !logManager || !operandManager) return;
    const OZO_Operand* clicked = operandManager->CurrentOperand();
    const int id = editing_.editMode_ == OZO_EditKind::InsertInputBefore && clicked
                       ? clicked->Id()
                       : static_cast<int>(operandManager->Store().Count()) + 1;
    // Follows the same two ways as OpenImageFile, but a value has no file and so offers no base
    // name.
    auto op = std::make_unique<OZO_vsetOp>(id, valueText, frame);
    if (editing_.editMode_ == OZO_EditKind::InsertInputBefore) {
        InsertInputOperationBefore(op.get());
        DropPendingOperation();
        if (editing_.rerunPending_) StartFirstStep();
        return;
    }
    AppendAsStep(*this, *op);
}

void OZO_OpMangr::SaveImageAs(int fileType) {
    if (RefuseWhileWorking() || !logManager || !operandManager) return;
    const OZO_Operand* operand = operandManager->CurrentOperand();
    if (!operand) return;
    // The save is logged like any other operation and done when its step runs, not here.
    std::unique_ptr<OZO_Oper> op(CreateSaveOperation(operand->Id(), operand->OutputBaseName(), operand->Frame(), fileType));
    AppendAsStep(*this, *op);
}

void OZO_OpMangr::SaveValue() {
    if (RefuseWhileWorking() || !logManager || !operandManager) return;
    OZO_Operand* operand = operandManager->CurrentOperand();
    if (!operand) return;
    // SetName also gives an input operand the name as its source name.
    if (operand->Name().empty()) operand->SetName("Val" + std::to_string(operand->Id()));
    std::unique_ptr<OZO_Oper> op(CreateSaveOperation(operand->Id(), operand->OutputBaseName(), operand->Frame(), SAVE_VALUE_TEXT));
    AppendAsStep(*this, *op);
}

void OZO_OpMangr::SaveHistogram() {
    if (RefuseWhileWorking() || !logManager || !operandManager) return;
    const OZO_Operand* operand = operandManager->CurrentOperand();
    if (!operand) return;
    std::unique_ptr<OZO_Oper> op(
        CreateSaveOperation(operand->Id(), operand->OutputBaseName() + ".histo.csv", operand->Frame(), SAVE_HISTOGRAM_TEXT));
    AppendAsStep(*this, *op);
}

void OZO_OpMangr::AdoptBaseName(const std::string& name) {
    if (!logManager) return;
    // When the log manager does not take the name, the operands stay as they are. When it does,
    // only those without a source name get it; RunOperation gives the base name to destinations
    // made later that lack one.
    if (!logManager->AdoptBaseName(name)) return;
    if (!operandManager) return;
    for (const auto& operand : operandManager->Store().Operands())
        if (operand->SourceName().empty()) operand->SetSourceName(name);
}
