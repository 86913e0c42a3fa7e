#include "operands/memory_manager.h"

#include <algorithm>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "operands/image_operand.h"
#include "platform/temp_folder.h"


OZO_MemMng::OZO_MemMng(std::string swapFolder, MemoryReader reader)
    : folder(swapFolder.empty() ? ozo::TempFolderPath() : std::move(swapFolder)), reader_(std::move(reader)) {
    if (!reader_) {
        reader_ = [](ozo::MemoryStatus& s) { return ozo::StepMemoryStatus(s); };
        stepReader_ = true;
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // Swap files hold the user's pixels: the folder is private, as the viewer's transfer folder is.
    ozo::PreparePrivateFolder(folder);
}

OZO_MemMng::~OZO_MemMng() { ReleaseAll(); }

void OZO_MemMng::TrackOperand(OZO_Operand& operand) {
    auto* image = dynamic_cast<OZO_ImgOpd*>(&operand);
    if (!image || operand.Kind() != OPERAND_IMAGE || !operand.OwnsData() || !image->Image()) return;
    auto record = std::make_shared<Tracker>();
    record->operand = image;
    record->operandId = operand.Id();
    record->file = folder + prefix + "_" + std::to_string(operand.Id()) + ".tmp";
    std::lock_guard lock(mutex_);
    trackers_.push_back(std::move(record));
}

void OZO_MemMng::RaiseShareCount(int ownerId) {
    std::lock_guard lock(mutex_);
    for (auto& t : trackers_) {
        if (t->operandId == ownerId) {
            ++t->shareCount;
            return;
        }
    }
}

void OZO_MemMng::Join(Tracker& record) {
    if (record.worker.joinable()) record.worker.join();
}

int OZO_MemMng::UntrackOperand(const OZO_Operand& operand) {
    if (operand.Kind() == OPERAND_VALUE) return 0;
    std::shared_ptr<Tracker> record;
    {
        std::lock_guard lock(mutex_);
        for (auto it = trackers_.begin(); it != trackers_.end(); ++it) {
            if ((*it)->operandId == operand.Id()) {
                record = *it;
                trackers_.erase(it);
                break;
            }
        }
    }
    if (!record) return OZOengine::ST_CACHE_ENTRY_MISSING;
    // The worker finishes what it is doing; the swap file goes with the image's last holder.
    Join(*record);
    return 0;
}

void OZO_MemMng::ReleaseAll() {
    ClearForce();
    StopSwapping();
    std::vector<std::shared_ptr<Tracker>> records;
    {
        std::lock_guard lock(mutex_);
        records.swap(trackers_);
    }
    for (auto& r : records) Join(*r);
}

void OZO_MemMng::WaitForWorkers() {
    std::vector<std::shared_ptr<Tracker>> records;
    {
        std::lock_guard lock(mutex_);
        records = trackers_;
    }
    for (auto& r : records) {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (!r->running) break;
            }
            std::this_thread::yield();
        }
        Join(*r);
    }
}

std::vector<OZO_MemMng::RecordState> OZO_MemMng::Records() const {
    std::lock_guard lock(mutex_);
    std::vector<RecordState> out;
    for (const auto& t : trackers_) out.push_back({t->operandId, t->shareCount, t->onDisk, t->running, t->file});
    return out;
}

int OZO_MemMng::PickSwapVictim() const {
    std::lock_guard lock(mutex_);
    return PickSwapVictimLocked();
}

int OZO_MemMng::PickReleaseVictim() const {
    std::lock_guard lock(mutex_);
    return PickReleaseVictimLocked();
}

int OZO_MemMng::PickSwapVictimLocked() const {
    const int n = int(trackers_.size());
    if (n < 2) return -1;
    int candidate = 0;
    int best = trackers_[0]->shareCount;
    if (n >= 3) {
        for (int i = 1; i < n; ++i) {
            const Tracker& t = *trackers_[i];
            if (!t.running && !t.onDisk && t.shareCount >= best) {
                candidate = i;
                best = t.shareCount;
            }
        }
    }
    const Tracker& c = *trackers_[candidate];
    return !c.running && !c.onDisk ? candidate : -1;
}

int OZO_MemMng::PickReleaseVictimLocked() const {
    const int n = int(trackers_.size());
    if (n < 2) return -1;
    for (int i = 0; i < n; ++i) {
        const Tracker& t = *trackers_[i];
        if (t.running) continue;
        OZOengine::PixelStore* store = t.operand->Image() ? t.operand->Image()->store : nullptr;
        if (!store || store->InUse()) continue;
        if (!t.onDisk) return -1;
        bool hasBuffer;
        {
            std::lock_guard hold(store->mutex);
            hasBuffer = store->buffer != nullptr;
        }
        if (hasBuffer) return i;
    }
    return -1;
}

void OZO_MemMng::EnsureMemory() {
    // Each image is tried once a call: a write that fails at once (an image kept in memory) would
    // otherwise be chosen again and again while swapping is forced.
    std::vector<const Tracker*> tried;
    bool confirmed = false;
    for (;;) {
        ozo::MemoryStatus status;
        if (!reader_(status) && !force_) return;
        const uint64_t threshold = uint64_t(double(status.totalPhysical) * double(ratio));
        if ((status.availablePhysical > threshold && !force_) || stop_) return;
        // A reading carried over from an earlier step may be older than what the steps since freed:
        // a swap starts only on the system's own figures.
        if (stepReader_ && !confirmed && ozo::StepReadingCarried()) {
            confirmed = true;
            ozo::ForgetMemoryReading();
            continue;
        }
        // The folder may have been removed or replaced since: never write into one not ours.
        if (tried.empty() && ozo::PreparePrivateFolder(folder).empty()) return;
        std::shared_ptr<Tracker> victim;
        {
            std::lock_guard lock(mutex_);
            int i = PickSwapVictimLocked();
            if (i < 0) i = PickReleaseVictimLocked();
            if (i < 0) return;
            victim = trackers_[size_t(i)];
            if (std::find(tried.begin(), tried.end(), victim.get()) != tried.end()) return;
            tried.push_back(victim.get());
            victim->running = true;
        }
        Join(*victim);  // an earlier worker of this record has ended
        victim->worker = std::thread([this, victim] { Work(victim); });
        // The next turn sees what the swaps so far have given back.
        ozo::ForgetMemoryReading();
    }
}

void OZO_MemMng::Work(const std::shared_ptr<Tracker>& record) {
    const std::shared_ptr<OZOengine::OZO_Image> image = record->operand->SharedImage();
    OZOengine::PixelStore* store = image ? image->store : nullptr;
    bool onDisk;
    {
        std::lock_guard lock(mutex_);
        onDisk = record->onDisk;
    }
    if (stop_ || !store) {
        std::lock_guard lock(mutex_);
        record->running = false;
        return;
    }
    if (!onDisk) {
        {
            std::lock_guard hold(store->mutex);
            store->cachePath = record->file;
        }
        const int result = store->WriteCache();
        std::lock_guard lock(mutex_);
        record->running = false;
        if (result == 0) record->onDisk = true;
        return;
    }
    bool hasBuffer;
    {
        std::lock_guard hold(store->mutex);
        hasBuffer = store->buffer != nullptr;
    }
    // The store writes the file again first when its pixels changed since it was written.
    if (hasBuffer) store->SwapOut();
    std::lock_guard lock(mutex_);
    record->running = false;
}
