/*
 * Holds the project's operands in a list ordered by left edge and picks places for new ones.
 * Indexes by operand, id and left edge and a count of marks follow the list, so AddOperand and
 * Unindex must keep them all in step. The log writers turn operands into tagged blocks, which
 * ApplyOperandLog reads back. The manager registers operands inside a transaction, which has to be
 * begun first and can be undone as a whole.
 */
#include "operands/operand_store.h"

#include <algorithm>
#include <iterator>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operands/memory_manager.h"
#include "operations/catalogue/project_vocabulary.h"
#include "platform/events/message_receiver.h"
#include "platform/events/window_messages.h"
#include "platform/numbers.h"
#include "platform/report.h"

namespace {

bool Intersects(const OZO_Rect& a, const OZO_Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

OZO_Rect Unite(const OZO_Rect& a, const OZO_Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

std::string StartTag() { return std::string(KeyTagOpen) + std::string(KeyOpd) + std::string(KeyTagEnd); }
std::string EndTag() { return std::string(KeyTagClose) + std::string(KeyOpd) + std::string(KeyTagEnd); }

}  // namespace

OZO_OpdStore::~OZO_OpdStore() { RemoveAll(); }

// The new operand goes before those with the same left edge: with lefts 10 and 50, another 50
// lands between the two. Its id and frame must be set by now, because entries_ keeps both for
// Unindex.
OZO_OpdStore::Handle OZO_OpdStore::AddOperand(std::unique_ptr<OZO_Operand> operand) {
    std::shared_ptr<OZO_Operand> op(std::move(operand));
    const int left = op->Frame().left;
    // The list is ordered by left edge: the first operand at or right of this one heads the
    // smallest left edge not less than its own.
    const auto next = firstAtLeft_.lower_bound(left);
    const Node node = operands_.insert(next == firstAtLeft_.end() ? operands_.end() : next->second, op);
    firstAtLeft_[left] = node;
    entries_[op.get()] = {node, op->Id(), left};
    byId_[op->Id()].push_back(op.get());
    op->CountMarkIn(&marks_);
    return op;
}

// Must run while node is still in the list, because its successor may become the first at this
// left edge. The stored id and left are used, as the operand's own may have changed since.
void OZO_OpdStore::Unindex(Node node) {
    OZO_Operand* op = node->get();
    const auto entry = entries_.find(op);
    const int id = entry->second.id, left = entry->second.left;
    entries_.erase(entry);
    // An id left with none keeps its place: a batch's passes make operands of the same ids again.
    std::vector<OZO_Operand*>& same = byId_[id];
    same.erase(std::find(same.begin(), same.end(), op));
    const auto first = firstAtLeft_.find(left);
    if (first->second == node) {
        const Node after = std::next(node);
        if (after != operands_.end() && entries_.at(after->get()).left == left) first->second = after;
        else firstAtLeft_.erase(first);
    }
    // Someone holding the operand can outlive the store, and its mark would then count into freed
    // memory.
    op->CountMarkIn(nullptr);
}

bool OZO_OpdStore::RemoveOperand(const Handle& handle) {
    // This pointer keeps the operand alive after the list lets go of it.
    const std::shared_ptr<OZO_Operand> op = handle.lock();
    if (!op) return false;
    const auto entry = entries_.find(op.get());
    if (entry == entries_.end()) return false;
    const Node node = entry->second.node;
    // Untracking waits for a worker still writing the image, so it comes before the operand can be
    // freed.
    if (memoryManager_ && op->Kind() == OPERAND_IMAGE && op->OwnsData()) memoryManager_->UntrackOperand(*op);
    Unindex(node);
    operands_.erase(node);
    return true;
}

void OZO_OpdStore::RemoveAll() {
    while (!operands_.empty()) {
        std::shared_ptr<OZO_Operand> op = operands_.front();
        if (memoryManager_ && op->Kind() != OPERAND_VALUE && op->OwnsData()) memoryManager_->UntrackOperand(*op);
        Unindex(operands_.begin());
        operands_.pop_front();
    }
}

void OZO_OpdStore::TrackOperand(OZO_Operand& operand) {
    if (!memoryManager_) return;
    if (operand.OwnsData())
        memoryManager_->TrackOperand(operand);
    else
        memoryManager_->RaiseShareCount(operand.OwnerId());
}

bool OZO_OpdStore::IsTopLeftTaken(QPoint p) const {
    return std::any_of(operands_.begin(), operands_.end(),
                       [&](const auto& o) { return o->Frame().left == p.x() && o->Frame().top == p.y(); });
}

OZO_Rect OZO_OpdStore::GetBounds() const {
    if (operands_.empty()) OZOengine::RaiseStatus(OZOengine::ST_NO_SOURCE);
    OZO_Rect r = operands_.front()->Frame();
    for (const auto& o : operands_) r = Unite(r, o->Frame());
    return r;
}

void OZO_OpdStore::WriteOperandLog(TextLines& out) const {
    for (const auto& o : operands_) {
        if (o->RecordLines().empty()) continue;
        out.push_back(StartTag());
        out.insert(out.end(), o->RecordLines().begin(), o->RecordLines().end());
        out.push_back(EndTag());
    }
}

// Updates first, so that the present comment decides: without one there are no lines, and no empty
// pair of tags is written.
void OZO_OpdStore::AppendBlock(OZO_Operand& op, TextLines& out) {
    op.UpdateRecord();
    if (op.RecordLines().empty()) return;
    out.push_back(StartTag());
    op.AppendRecordLines(out);
    out.push_back(EndTag());
}

// An operand bears its shifted id only while its block is written: with fromId 3 and shift 1,
// operand 4 is recorded as 5. The last UpdateRecord puts the real id back into its record lines.
void OZO_OpdStore::WriteOperandLogShifted(int fromId, int shift, TextLines& out) const {
    out.clear();
    for (const auto& o : operands_) {
        const int id = o->Id();
        if (id > fromId) o->SetId(id + shift);
        AppendBlock(*o, out);
        o->SetId(id);
        o->UpdateRecord();
    }
}

void OZO_OpdStore::WriteOperandLogReplacing(int id, int shift, const TextLines& insert, TextLines& out) const {
    for (const auto& o : operands_) {
        if (o->Id() == id) {
            o->AppendRecordLines(out);
            out.insert(out.end(), insert.begin(), insert.end());
            continue;
        }
        const int own = o->Id();
        if (own > id) o->SetId(own + shift);
        AppendBlock(*o, out);
        o->SetId(own);
        o->UpdateRecord();
    }
}

// Goes from the back of the list, so of two overlapping frames the later one wins. Marked operands
// are passed over.
OZO_Operand* OZO_OpdStore::FindOperandAt(QPoint p) const {
    for (auto it = operands_.rbegin(); it != operands_.rend(); ++it) {
        if ((*it)->Frame().Contains(p) && !(*it)->Marked()) return it->get();
    }
    return nullptr;
}

// byId_ goes by the id an operand had when added. The short way needs a single entry that still
// bears that id; otherwise the list is searched.
OZO_Operand* OZO_OpdStore::FindById(int id) const {
    const auto found = byId_.find(id);
    if (found == byId_.end() || found->second.empty()) return nullptr;
    if (found->second.size() == 1 && found->second.front()->Id() == id) return found->second.front();
    // An id given to several operands: the first of them in the list.
    for (const auto& o : operands_) {
        if (o->Id() == id) return o.get();
    }
    return nullptr;
}

void OZO_OpdStore::ClearMarks() {
    if (marks_ == 0) return;
    for (const auto& o : operands_) o->Mark(false);
}

std::vector<OZO_Rect> OZO_OpdStore::Frames() const {
    std::vector<OZO_Rect> frames;
    for (const auto& o : operands_) frames.push_back(o->Frame());
    return frames;
}

// Starts from the operand whose id equals the count, the newest when ids run from 1 without gaps.
// Its own frame is taken, so the search moves down at least one step. Without such an operand the
// first grid cell is tried.
OZO_Rect OZO_OpdStore::PlaceNext() const {
    const OZO_Operand* last = FindById(int(operands_.size()));
    const OZO_GridLayout& g = layout_;
    const OZO_Rect start =
        last ? last->Frame() : OZO_Rect{g.hSpacing, g.vSpacing, g.hSpacing + g.thumbWidth, g.vSpacing + g.thumbHeight};
    return MoveDownToFree(start, Frames());
}

OZO_Rect OZO_OpdStore::MoveDownToFree(OZO_Rect r, const std::vector<OZO_Rect>& frames) const {
    const int step = layout_.thumbHeight + layout_.vSpacing;
    // A step of zero or less would never get past a taken place, and the loop would not end.
    if (step <= 0) return r;
    for (;;) {
        const bool taken = std::any_of(frames.begin(), frames.end(), [&](const OZO_Rect& f) {
            return f.Contains({r.left, r.top}) || f.Contains({r.right, r.bottom});
        });
        if (!taken) return r;
        r = r.Moved(0, step);
    }
}

// Tries the next column level with s, then alternately above and below, one step further each
// round. With thumbnails of 100 by 80, spacings of 50 and 40 and s at (50, 160), the tops tried at
// left 200 are 160, 40, 280 and 400; -80 is skipped because a place above needs a positive top.
OZO_Rect OZO_OpdStore::PlaceRightOf(const OZO_Rect& s) const {
    const int w = layout_.thumbWidth, gap = layout_.hSpacing;
    OZO_Rect r{s.left + w + gap, s.top, s.left + w + gap + w, s.bottom};
    const int step = layout_.thumbHeight + layout_.vSpacing;
    for (int d = 1;; ++d) {
        if (!IsTopLeftTaken({r.left, r.top})) return r;
        const int e = d * step;
        const OZO_Rect up{r.left, s.top - e, r.right, s.bottom - e};
        if (up.top > 0 && !IsTopLeftTaken({up.left, up.top})) return up;
        r = OZO_Rect{r.left, s.top + e, r.right, s.bottom + e};
    }
}

// Looks only at frames whose left edge is exactly x, and counts extraTops as taken too. The tops
// are sorted so that neighbours can be compared.
OZO_Rect OZO_OpdStore::FindFreePlace(int y, int x, const std::vector<int>& extraTops) const {
    const int step = layout_.thumbHeight + layout_.vSpacing;
    std::vector<int> t = extraTops;
    for (const auto& o : operands_) {
        if (o->Frame().left == x) t.push_back(o->Frame().top);
    }
    std::sort(t.begin(), t.end());
    const int n = int(t.size());
    auto at = [&](int top) { return OZO_Rect{x, top, x + layout_.thumbWidth, top + layout_.thumbHeight}; };
    if (n == 0) return at(layout_.vSpacing);
    int i = 0;
    while (i < n && t[size_t(i)] < y) ++i;
    if (i == n) return at(y);
    for (int j = i; j >= 2; --j) {
        if (t[size_t(j)] - step < t[size_t(j - 1)]) return at(t[size_t(j)] - step);
    }
    // The place above the topmost frame needs a positive top: with a step of 120, 160 gives 40 but
    // 120 gives none.
    if (t[0] - step > 0) return at(t[0] - step);
    for (int k = i; k <= n - 2; ++k) {
        if (t[size_t(k)] + step < t[size_t(k + 1)]) return at(t[size_t(k)] + step);
    }
    return at(t[size_t(n - 1)] + step);
}

// Copies go to the column of m, the source furthest right. With thumbnails 100 wide and m ending
// at 300, a source ending at 150 gets a copy and one ending at 200 does not. Ids that name no
// operand are skipped.
int OZO_OpdStore::PlanColumnCopies(const std::vector<int>& sourceIds, std::vector<OZO_Rect>& out) const {
    const OZO_Operand* m = nullptr;
    for (int id : sourceIds) {
        const OZO_Operand* o = FindById(id);
        if (o && (!m || o->Frame().left > m->Frame().left)) m = o;
    }
    if (!m) return 0;
    std::vector<OZO_Rect> copy = Frames();
    int planned = 0;
    for (int id : sourceIds) {
        const OZO_Operand* o = FindById(id);
        if (!o || o->Frame() == m->Frame() || !(o->Frame().right < m->Frame().right - layout_.thumbWidth)) continue;
        const OZO_Rect r = MoveDownToFree(m->Frame(), copy);
        out.push_back(r);
        copy.push_back(r);  // a placeholder, so that the next plan goes further down
        ++planned;
    }
    return planned;
}

// A page that no operand touches adds no entry, and an operand across a border is listed on each
// page it reaches. Pages are matched in device coordinates, while rectangle joins the frames in
// logical ones.
int OZO_OpdStore::BuildPrintPages(std::vector<prnPageOpdList>& pages, int columns, int rows, QSize page,
                                  const std::function<QPoint(QPoint)>& toDevice) const {
    const int before = int(pages.size());
    const int w = page.width(), h = page.height();
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            const OZO_Rect pageRect{w * i, h * j, w * (i + 1), h * (j + 1)};
            prnPageOpdList* record = nullptr;
            for (const auto& o : operands_) {
                const QPoint a = toDevice(QPoint(o->Frame().left, o->Frame().top));
                const QPoint b = toDevice(QPoint(o->Frame().right, o->Frame().bottom));
                // The mapping may turn the y axis over, so heights are taken without sign and the
                // edges sorted again.
                OZO_Rect d{std::min(a.x(), b.x()), std::min(std::abs(a.y()), std::abs(b.y())),
                           std::max(a.x(), b.x()), std::max(std::abs(a.y()), std::abs(b.y()))};
                if (!Intersects(d, pageRect)) continue;
                if (!record) {
                    pages.push_back({o->Frame(), {}});
                    // The pointer stays valid because pages does not grow again until the next
                    // page resets it.
                    record = &pages.back();
                }
                record->operands.push_back(o);
                record->rectangle = Unite(record->rectangle, o->Frame());
            }
        }
    }
    return int(pages.size()) - before;
}

// Manager

OZO_OpdMangr::OZO_OpdMangr(int thumbWidth, int thumbHeight) {
    store_.SetLayout({thumbWidth, thumbHeight, thumbWidth / 2, thumbHeight / 2});
}

OZO_OpdMangr::~OZO_OpdMangr() { ClearTransactions(); }

// Without an open transaction no undo could take the operand out, so a status is raised. Id, frame
// and comment must be set before, since the store's indexes and the tip copy them here. The store
// owns what is returned.
OZO_Operand* OZO_OpdMangr::RegisterOperand(std::unique_ptr<OZO_Operand> operand) {
    if (transactions_.empty()) OZOengine::RaiseStatus(OZOengine::ST_NO_SOURCE);
    operand->SetOwnerView(ownerView_);
    operand->SetProjectCalibrated(projectCalibrated_);
    operand->SetMetresPerPixel(metresPerPixel_);
    OZO_Operand* raw = operand.get();
    transactions_.back().added.push_back(store_.AddOperand(std::move(operand)));
    AddTip(*raw);
    return raw;
}

// Ordinary steps number on from the count: 5 operands and two destinations give 6 and 7. Insert
// after numbers on from the first source, 3 giving 4 and 5. Other modes add nothing.
void OZO_OpdMangr::PlaceDestinations(OZO_PlacedOperation& operation) {
    if (placementMode_ != OZO_EditKind::None && placementMode_ != OZO_EditKind::InsertAfter) return;
    const std::vector<OZO_Rect> rects = operation.SourceRects();
    if (rects.empty()) return;
    const OZO_Rect* rightmost = &rects.front();
    for (const OZO_Rect& r : rects) {
        if (r.right > rightmost->right) rightmost = &r;
    }
    const std::vector<int> sources = operation.SourceIds();
    const int base = placementMode_ == OZO_EditKind::None ? int(store_.Count()) : (sources.empty() ? 0 : sources.front());
    const OZO_Rect frame = store_.PlaceRightOf(*rightmost);
    for (int i = 0; i < operation.DestinationCount(); ++i) operation.AppendDestination(base + i + 1, frame);
}

void OZO_OpdMangr::AssignDestinationIds(OZO_PlacedOperation& operation, int first, int offset) {
    const std::vector<OZO_Rect> rects = operation.SourceRects();
    if (rects.empty()) return;
    const OZO_Rect* rightmost = &rects.front();
    for (const OZO_Rect& r : rects) {
        if (r.right > rightmost->right) rightmost = &r;
    }
    const OZO_Rect frame = store_.PlaceRightOf(*rightmost);
    for (int i = 0; i < operation.DestinationCount(); ++i) operation.AppendDestination(first + i + offset, frame);
}

// Leaves out the operands whose right edge is the greatest. The rest are given by owner, and of a
// repeated owner the last stays: 3, 5, 3 becomes 5, 3. out is appended to, not cleared.
bool OZO_OpdMangr::FindSourcesLeftOfLastColumn(const std::vector<const OZO_Operand*>& picked,
                                               std::vector<int>& out) const {
    if (picked.empty()) return false;
    int a = picked.front()->Frame().right;
    for (const OZO_Operand* o : picked) a = std::max(a, o->Frame().right);
    std::vector<int> collected;
    for (const OZO_Operand* o : picked) {
        if (o->Frame().right < a) collected.push_back(o->OwnerId());
    }
    for (size_t i = 0; i < collected.size(); ++i) {
        if (std::find(collected.begin() + long(i) + 1, collected.end(), collected[i]) == collected.end())
            out.push_back(collected[i]);
    }
    return !collected.empty();
}

void OZO_OpdMangr::BeginTransaction() { transactions_.push_back({int(transactions_.size()) + 1, {}}); }

void OZO_OpdMangr::UndoTransaction() {
    if (transactions_.empty()) return;
    // DeleteAllTips does nothing once the store is empty, so it has to run before the operands go.
    DeleteAllTips();
    for (const auto& handle : transactions_.back().added) store_.RemoveOperand(handle);
    transactions_.pop_back();
}

// Forgets only the handles: the operands stay in the store but can no longer be undone.
void OZO_OpdMangr::ClearTransactions() { transactions_.clear(); }

// The value is also kept for operands registered later. An unchanged one returns early and so
// leaves open viewers alone.
void OZO_OpdMangr::ChangeProjectCalibrated(int calibrated) {
    if (calibrated == projectCalibrated_) return;
    projectCalibrated_ = calibrated;
    for (const auto& operand : store_.Operands()) {
        operand->SetProjectCalibrated(calibrated);
        operand->SetMetresPerPixel(metresPerPixel_);
        operand->CloseViewer();
    }
}

void OZO_OpdMangr::ChangeMetresPerPixel(double metresPerPixel) {
    if (metresPerPixel == metresPerPixel_) return;
    metresPerPixel_ = metresPerPixel;
    for (const auto& operand : store_.Operands()) {
        operand->SetMetresPerPixel(metresPerPixel);
        operand->CloseViewer();
    }
}

void OZO_OpdMangr::AddTip(const OZO_Operand& operand) {
    tips_.push_back({operand.Id(), operand.Frame(), QString::fromStdString(operand.Comment())});
}

void OZO_OpdMangr::DeleteAllTips() {
    if (store_.Operands().empty()) return;
    tips_.clear();
}

// Tips are rebuilt from the operands' own frames, so dx and dy are the whole offset and do not add
// up over calls.
void OZO_OpdMangr::ScrollTips(int dx, int dy) {
    DeleteAllTips();
    for (const auto& o : store_.Operands()) tips_.push_back({o->Id(), o->Frame().Moved(dx, dy), QString::fromStdString(o->Comment())});
}

bool OZO_OpdMangr::ApplyOperandLog(const TextLines& lines) {
    int start = 0;
    const int last = int(lines.size()) - 1;
    while (start < last) {
        TextLines block;
        const int closing = ExtractElementLines(lines, KeyOpd, start, block);
        if (closing < start) break;
        // A block without a usable id belongs to no operand.
        const std::string idText = GetElementText(block, KeyOpdId);
        double id = 0;
        // An id of 7 passes, while 7.5 is refused instead of being cut to operand 7.
        if (!idText.empty() && ozo::ParseDouble(idText, id) && id == double(int(id))) {
            if (OZO_Operand* o = store_.FindById(int(id))) {
                o->SetRecordLines(block);
                o->ReadRecord();
                for (OperandTip& tip : tips_) {
                    if (tip.id == o->Id()) tip.text = QString::fromStdString(o->Comment());
                }
            }
        }
        start = closing + 1;
    }
    return false;
}

// An unknown id and a value operand both give a null cast and the answer 0. The look-up method is
// set before the thumbnail is refreshed. Without a view the thumbnail's status is returned,
// otherwise whether the record changed.
int OZO_OpdMangr::OnViewerUniform(int id) {
    auto* image = dynamic_cast<OZO_ImgOpd*>(store_.FindById(id));
    if (!image || !image->Palettizer()) return 0;
    image->Palettizer()->SetLookUpMethod(LOOKUP_UNIFORM);
    const int status = image->RefreshThumbnail();
    if (!ownerView_) return status;
    ozo::PostMessage(ownerView_.data(), ozo::UM_VIEWER_GAMMA, 0, 0);
    return image->UpdateRecord() ? 1 : 0;
}

void OZO_OpdMangr::OnViewerClosed(int id) {
    auto* image = dynamic_cast<OZO_ImgOpd*>(store_.FindById(id));
    if (image) image->ViewerClosed();
}
