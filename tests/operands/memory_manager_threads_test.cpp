#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <filesystem>
#include <memory>
#include <functional>
#include <vector>

#include "engine/core/status_codes.h"
#include "io/swap_files.h"
#include "operands/image_operand.h"
#include "operands/memory_manager.h"
#include "operands/operand_store.h"
#include "platform/memory_status.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/support/images.h"

using ozotest::ElementsOf;

namespace {

const OZO_Rect kFrame{60, 45, 180, 135};

std::unique_ptr<OZO_ImgDoc> MakeImageOperand(int id, uint8_t seed, int w = 8, int h = 4) {
    auto op = std::make_unique<OZO_ImgDoc>(kFrame, w, h, 2, false);
    op->AssignId(id);
    uint8_t* px = op->Image()->store->Pin();
    for (int i = 0; i < w * h; ++i) px[i] = uint8_t(seed + i);
    op->Image()->store->Unpin();
    op->Finalize();
    return op;
}

// A memory status that always reports the memory short (or ample).
OZO_MemMng::MemoryReader Memory(bool shortOfMemory) {
    return [shortOfMemory](ozo::MemoryStatus& s) {
        s.totalPhysical = 1000;
        s.availablePhysical = shortOfMemory ? 100 : 900;
        return true;
    };
}

// What the system reports at each reading: `available` of 1000 bytes as it stands then; each reading
// counted in `readings`.
std::function<bool(ozo::MemoryStatus&)> CountedMemory(const uint64_t& available, int& readings) {
    return [&available, &readings](ozo::MemoryStatus& s) {
        ++readings;
        s.totalPhysical = 1000;
        s.availablePhysical = available;
        return true;
    };
}

// Three images, ids 1 to 3, tracked by the manager.
std::vector<std::unique_ptr<OZO_ImgDoc>> TrackThree(OZO_MemMng& mm) {
    std::vector<std::unique_ptr<OZO_ImgDoc>> ops;
    for (int id = 1; id <= 3; ++id) {
        ops.push_back(MakeImageOperand(id, uint8_t(10 * id)));
        mm.TrackOperand(*ops.back());
    }
    return ops;
}

bool HasPixels(const OZO_ImgOpd& op) {
    std::lock_guard hold(op.Image()->store->mutex);
    return op.Image()->store->buffer != nullptr;
}

class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override { OZOio::InstallSwapFiles(); }
    ozotest::TempDir dir;
};

TEST_F(MemoryManagerTest, RecordsAndVictimChoice) {
    OZO_MemMng mm(dir.File("swap"), Memory(false));
    mm.SetPrefix("p2");
    auto a = MakeImageOperand(17, 1);
    mm.TrackOperand(*a);
    EXPECT_EQ(mm.Records()[0].file, dir.File("swap") + "/p2_17.tmp");
    EXPECT_EQ(mm.PickSwapVictim(), -1);  // one image: never
    OZO_ValDoc value(3, OZOengine::PixelValue::Real(1), kFrame);
    mm.TrackOperand(value);
    auto sharing = std::make_unique<OZO_ImgDoc>(kFrame, 1, 1, 2, false);
    sharing->AssignId(9);
    sharing->CopyFrom(*a);
    mm.TrackOperand(*sharing);
    EXPECT_EQ(mm.Records().size(), 1u);
    auto b = MakeImageOperand(18, 2);
    mm.TrackOperand(*b);
    EXPECT_EQ(mm.PickSwapVictim(), 0);  // two images: only the older
    auto c = MakeImageOperand(19, 3);
    mm.TrackOperand(*c);
    EXPECT_EQ(mm.PickSwapVictim(), 2);  // three: the last idle image not on disk
    mm.RaiseShareCount(18);
    EXPECT_EQ(mm.PickSwapVictim(), 1);  // a shared image is preferred
    mm.RaiseShareCount(17);
    mm.RaiseShareCount(17);
    EXPECT_EQ(mm.PickSwapVictim(), 0);
    EXPECT_EQ(mm.PickReleaseVictim(), -1);
    EXPECT_EQ(mm.UntrackOperand(*b), 0);
    EXPECT_EQ(mm.UntrackOperand(*b), OZOengine::ST_CACHE_ENTRY_MISSING);
    EXPECT_EQ(mm.UntrackOperand(value), 0);
}

TEST_F(MemoryManagerTest, SwapOutThenPinGivesTheSamePixelsAndAnEditAfterAReloadSurvives) {
    OZO_MemMng mm(dir.File("swap"), Memory(true));
    auto a = MakeImageOperand(1, 10);
    auto b = MakeImageOperand(2, 20);
    auto c = MakeImageOperand(3, 30);
    const auto before = ElementsOf<uint8_t>(*c->Image());
    for (auto* op : {a.get(), b.get(), c.get()}) mm.TrackOperand(*op);
    mm.ForceSwapping();
    mm.EnsureMemory();
    mm.WaitForWorkers();
    int onDisk = 0;
    for (const auto& r : mm.Records()) onDisk += r.onDisk;
    EXPECT_GE(onDisk, 1);
    EXPECT_TRUE(mm.Records()[2].onDisk);
    EXPECT_FALSE(HasPixels(*c));
    EXPECT_EQ(ElementsOf<uint8_t>(*c->Image()), before);  // the pin reloads

    // Edit after the reload, then the release: the edit must come back.
    uint8_t* px = c->Image()->store->Pin();
    px[0] = 222;
    c->Image()->store->Unpin();
    EXPECT_EQ(mm.PickReleaseVictim() >= 0 || mm.PickSwapVictim() >= 0, true);
    mm.EnsureMemory();
    mm.WaitForWorkers();
    EXPECT_FALSE(HasPixels(*c));
    auto after = ElementsOf<uint8_t>(*c->Image());
    EXPECT_EQ(after[0], 222);
    after[0] = before[0];
    EXPECT_EQ(after, before);
}

// The flags' commands: forcing swaps with ample memory until cleared, and a stop outweighs a force
// until swapping is allowed again; releasing everything clears the force.
TEST_F(MemoryManagerTest, ForceAndStopDecideWhetherAmpleMemoryIsSwapped) {
    enum Command { Force, Clear, Stop, Allow };
    struct Case {
        const char* name;
        std::vector<Command> commands;
        bool swapped;
    };
    const Case cases[] = {
        {"ample memory", {}, false},
        {"forced", {Force}, true},
        {"forced, then cleared", {Force, Clear}, false},
        {"forced but stopped", {Force, Stop}, false},
        {"stopped, allowed again, forced", {Stop, Allow, Force}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OZO_MemMng mm(dir.File("swap"), Memory(false));
        auto a = MakeImageOperand(1, 10);
        auto b = MakeImageOperand(2, 20);
        auto d = MakeImageOperand(3, 30);
        for (auto* op : {a.get(), b.get(), d.get()}) mm.TrackOperand(*op);
        for (const Command command : c.commands) {
            if (command == Force) mm.ForceSwapping();
            if (command == Clear) mm.ClearForce();
            if (command == Stop) mm.StopSwapping();
            if (command == Allow) mm.AllowSwapping();
        }
        mm.EnsureMemory();
        mm.WaitForWorkers();
        EXPECT_EQ(mm.Records()[2].onDisk, c.swapped);
        EXPECT_EQ(HasPixels(*d), !c.swapped);
        mm.ReleaseAll();
        EXPECT_FALSE(mm.Forced());
    }
}

// A step's memory checks share one reading of the status while memory is ample; each swap started
// makes the next turn read again, so a short memory is still followed turn by turn.
TEST_F(MemoryManagerTest, AStepsChecksShareOneReadingUntilASwapStarts) {
    uint64_t available = 900;
    int readings = 0;
    ozo::OverrideMemoryStatus(CountedMemory(available, readings));
    OZO_MemMng mm(dir.File("swap"));
    const auto ops = TrackThree(mm);
    ozo::BeginMemoryStep();
    for (int i = 0; i < 5; ++i) mm.EnsureMemory();
    EXPECT_EQ(readings, 1);
    ozo::EndMemoryStep();
    // Outside a step each check reads.
    mm.EnsureMemory();
    mm.EnsureMemory();
    EXPECT_EQ(readings, 3);

    available = 100;
    readings = 0;
    ozo::BeginMemoryStep();
    mm.EnsureMemory();
    mm.WaitForWorkers();
    ozo::EndMemoryStep();
    int onDisk = 0;
    for (const auto& r : mm.Records()) onDisk += r.onDisk;
    EXPECT_GE(onDisk, 1);
    EXPECT_TRUE(mm.Records()[2].onDisk);
    EXPECT_FALSE(HasPixels(*ops[2]));
    EXPECT_EQ(readings, onDisk + 1);
    ozo::OverrideMemoryStatus({});
}

// A reading carried over from the step before may miss what the steps since freed: a check that would
// swap on it reads afresh first, and swaps only when the fresh figures say so too.
TEST_F(MemoryManagerTest, ASwapOnACarriedReadingWaitsForTheSystemsFigures) {
    struct Case {
        const char* name;
        uint64_t availableNow;  // what the system reports at the second step
        bool swapped;
    };
    const Case cases[] = {{"the memory freed since", 900, false}, {"the memory really short", 800, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t available = 900;
        int readings = 0;
        ozo::OverrideMemoryStatus(CountedMemory(available, readings));
        OZO_MemMng mm(dir.File("swap"));
        mm.SetRatio(0.85f);
        const auto ops = TrackThree(mm);
        // 900 is above the threshold of 850: no swap.
        ozo::BeginRunMemoryStep();
        mm.EnsureMemory();
        ozo::EndMemoryStep();
        // Taken since, within the carried reading's bound: 800 as the next step sees it.
        ozo::NoteMemoryTaken(100);
        available = c.availableNow;
        ozo::BeginRunMemoryStep();
        mm.EnsureMemory();
        mm.WaitForWorkers();
        ozo::EndMemoryStep();
        int onDisk = 0;
        for (const auto& r : mm.Records()) onDisk += r.onDisk;
        EXPECT_EQ(onDisk > 0, c.swapped);
        // The first step's reading, and the fresh one before any swap (each swap reads once more).
        if (!c.swapped) EXPECT_EQ(readings, 2);
        else EXPECT_GE(readings, 3);
        mm.ReleaseAll();
        ozo::OverrideMemoryStatus({});
    }
}

// Swap files hold the user's pixels: their folder is made private whatever the umask, and a folder
// that is replaced by a link to somewhere else gets no swap file.
TEST_F(MemoryManagerTest, TheSwapFolderIsPrivateAndNothingIsWrittenThroughALink) {
    const mode_t saved = umask(022);
    OZO_MemMng mm(dir.File("swap"), Memory(true));
    umask(saved);
    struct stat st {};
    ASSERT_EQ(lstat(dir.File("swap").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    auto a = MakeImageOperand(1, 10);
    auto b = MakeImageOperand(2, 20);
    auto c = MakeImageOperand(3, 30);
    for (auto* op : {a.get(), b.get(), c.get()}) mm.TrackOperand(*op);
    std::filesystem::remove_all(dir.File("swap"));
    std::filesystem::create_directory(dir.File("elsewhere"));
    std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File("swap"));
    mm.ForceSwapping();
    mm.EnsureMemory();
    mm.WaitForWorkers();
    for (const auto& r : mm.Records()) EXPECT_FALSE(r.onDisk) << r.file;
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("elsewhere")));
    EXPECT_TRUE(HasPixels(*c));

    // Once the folder is ours again (and open to others), it is closed and used.
    std::filesystem::remove(dir.File("swap"));
    ASSERT_EQ(mkdir(dir.File("swap").c_str(), 0755), 0);
    mm.EnsureMemory();
    mm.WaitForWorkers();
    EXPECT_TRUE(mm.Records()[2].onDisk);
    ASSERT_EQ(lstat(dir.File("swap").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(MemoryManagerTest, ImagesKeptInMemoryAreNotWrittenAndAreTriedOnceACall) {
    // Slow memory reads let every refused write come back before the next choice.
    std::atomic<int> reads{0};
    OZO_MemMng mm(dir.File("swap"), [&](ozo::MemoryStatus& s) {
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s.totalPhysical = 1000;
        s.availablePhysical = 100;
        return true;
    });
    std::vector<std::unique_ptr<OZO_ImgDoc>> ops;
    for (int i = 1; i <= 3; ++i) {
        ops.push_back(MakeImageOperand(i, uint8_t(i)));
        ops.back()->Image()->store->keepInMemory = true;
        mm.TrackOperand(*ops.back());
    }
    mm.ForceSwapping();
    mm.EnsureMemory();  // returns, however quickly the writes fail
    mm.WaitForWorkers();
    EXPECT_LE(reads.load(), 4);
    for (const auto& r : mm.Records()) EXPECT_FALSE(r.onDisk);
    for (const auto& op : ops) EXPECT_TRUE(HasPixels(*op));
    EXPECT_FALSE(std::filesystem::exists(mm.Records()[2].file));
}

TEST_F(MemoryManagerTest, ReleaseAllAndUntrackDuringWritesLoseNoImage) {
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<OZO_ImgDoc>> ops;
        std::vector<std::vector<uint8_t>> pixels;
        {
            OZO_MemMng mm(dir.File("swap"), Memory(true));
            mm.SetPrefix("r" + std::to_string(round));
            for (int i = 1; i <= 6; ++i) {
                ops.push_back(MakeImageOperand(i, uint8_t(i * 7 + round), 256, 64));
                pixels.push_back(ElementsOf<uint8_t>(*ops.back()->Image()));
                mm.TrackOperand(*ops.back());
            }
            mm.ForceSwapping();
            mm.EnsureMemory();
            if (round % 2) {
                EXPECT_EQ(mm.UntrackOperand(*ops[5]), 0);
                EXPECT_EQ(mm.UntrackOperand(*ops[4]), 0);
            }
            mm.ReleaseAll();
            EXPECT_TRUE(mm.Records().empty());
            mm.EnsureMemory();  // stop is set: nothing starts
            EXPECT_TRUE(mm.Records().empty());
        }
        for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ElementsOf<uint8_t>(*ops[i]->Image()), pixels[i]) << round;
    }
}

TEST_F(MemoryManagerTest, TheStoreUntracksWhatItRemoves) {
    OZO_MemMng mm(dir.File("swap"), Memory(false));
    OZO_OpdMangr m;
    m.SetMemoryManager(&mm);
    m.BeginTransaction();
    OZO_Operand* a = m.RegisterOperand(MakeImageOperand(1, 1));
    m.TrackOperand(*a);
    auto copy = std::make_unique<OZO_ImgDoc>(kFrame, 1, 1, 2, false);
    copy->AssignId(2);
    copy->CopyFrom(*a);
    OZO_Operand* b = m.RegisterOperand(std::move(copy));
    m.TrackOperand(*b);
    ASSERT_EQ(mm.Records().size(), 1u);
    EXPECT_EQ(mm.Records()[0].shareCount, 1);
    m.UndoTransaction();
    EXPECT_TRUE(mm.Records().empty());
}

}  // namespace
