// A project run without a window. This program links the project model and Qt Core only, so nothing
// it runs could make a widget or a QGuiApplication: the command's batch and the run's typed report
// of a failed step are shown working under Qt Core's application alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "engine/core/status_messages.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation_families.h"
#include "platform/events/question_hook.h"
#include "platform/memory_status.h"
#include "platform/work_counters.h"
#include "project/command/headless_project.h"
#include "project/command/headless_run.h"
#include "project/project_file.h"
#include "tests/project/core_application.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 6 x 5 text image whose pixels follow the seed; its mean worked out here.
double WriteImage(const std::string& path, int seed) {
    std::string text;
    double sum = 0;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const int v = (seed * 37 + x * 11 + y * 23 + x * y * seed) % 256;
            sum += v;
            text += (x ? " " : "") + std::to_string(v);
        }
        text += "\n";
    }
    std::ofstream(path, std::ios::binary) << text;
    return sum / 30;
}

OZO_Rect Cell(int column) {
    OZO_Rect r;
    r.left = 10 + 180 * column;
    r.top = 10;
    r.right = r.left + 120;
    r.bottom = r.top + 90;
    return r;
}

// A list over the files, the mean of each and the mean saved as text beside its image.
std::string ListMeanProject(const std::vector<std::string>& files) {
    TextLines log;
    OZO_ifListOp list;
    list.AddDestinationId(1);
    list.destinationFrames.push_back(Cell(0));
    list.SetFileList(files);
    list.AppendRecordTo(log);
    std::unique_ptr<OZO_Oper> mean(CreateOperation(10));
    mean->SetOperandIds(1, Cell(0), 2, Cell(1));
    mean->AppendRecordTo(log);
    OZO_vfsaveOp save(2, "mean", Cell(1), SAVE_VALUE_TEXT);
    save.AppendRecordTo(log);
    TextLines lines = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    lines.insert(lines.end(), log.begin(), log.end());
    lines.insert(lines.end(), {"</OpLog>", "<OpdLog>", "</OpdLog>", "</Proj>"});
    return JoinProjectLines(lines);
}

class HeadlessProject : public testing::Test {
protected:
    void SetUp() override {
        CoreApplication();
        OZOengine::OZO_EReport::PopulateMessages();
        char pattern[] = "/tmp/ozo-headless-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        for (int i = 0; i < 3; ++i) {
            images_.push_back(folder_ + "/img" + std::to_string(i) + ".txt");
            means_.push_back(WriteImage(images_.back(), i + 1));
        }
    }
    void TearDown() override {
        SetQuestionHook(nullptr);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string WriteProject(const std::vector<std::string>& files) const {
        const std::string path = folder_ + "/list.ozj";
        std::ofstream(path, std::ios::binary) << ListMeanProject(files);
        return path;
    }
    // The value file a pass saved for the image: the one text file beside it named after it.
    std::string SavedValue(const std::string& image) const {
        const std::string stem = fs::path(image).stem().string() + "_";
        std::string found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(stem, 0) == 0 && entry.path().extension() == ".txt") found += ReadText(entry.path().string());
        }
        return found;
    }

    std::string folder_;
    std::vector<std::string> images_;
    std::vector<double> means_;
};

TEST_F(HeadlessProject, TheCommandRunsEveryPassUnderTheCoreApplication) {
    const std::string project = WriteProject(images_);
    std::string program = "OZO", run = "--run", quiet = "--quiet";
    char* argv[] = {program.data(), run.data(), const_cast<char*>(project.c_str()), quiet.data(), nullptr};
    ASSERT_EQ(RunWithoutWindow(4, argv, "test"), 0);
    // The application the run used is the one it found, and it is Qt Core's.
    ASSERT_EQ(QCoreApplication::instance(), CoreApplication());
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication"));
    for (size_t i = 0; i < images_.size(); ++i) {
        const std::string saved = SavedValue(images_[i]);
        ASSERT_FALSE(saved.empty()) << images_[i];
        EXPECT_NEAR(std::strtod(saved.c_str(), nullptr), means_[i], 1e-6 * means_[i]) << images_[i];
    }
}

TEST_F(HeadlessProject, AFailedStepIsReportedByPassOperationAndOperandBeforeItsBox) {
    // The second file of the list is missing: that pass's first step fails, the others are made.
    std::vector<std::string> files = images_;
    files[1] = folder_ + "/missing.txt";
    std::vector<OZO_StepFailure> failures;
    std::vector<std::string> boxes;
    size_t boxesAtFailure = 0;
    SetQuestionHook([&](const OZO_Question& q) {
        boxes.push_back(q.text);
        OZO_Answer a;
        a.button = q.flags & OZO_Question::kYesNo ? OZO_Answer::kIdNo : OZO_Answer::kIdOk;
        return a;
    });
    OZO_HeadlessProject project([](const OZO_Question&) { return OZO_Answer{}; },
                                [&](const OZO_StepFailure& f) {
                                    failures.push_back(f);
                                    boxesAtFailure = boxes.size();
                                });
    std::string message;
    ASSERT_TRUE(project.Open(WriteProject(files), message)) << message;
    // The lists as a run registers them.
    ASSERT_EQ(project.Logs().AddFileList(1, files), 0);
    const auto waitForEnd = [&] {
        project.RunSteps();
        return !project.Going();
    };
    struct Case {
        int64_t pass;
        bool fails;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        const size_t before = failures.size();
        const int started = project.Run().StartPassNumber(c.pass, c.pass == 0);
        ASSERT_TRUE(waitForEnd()) << c.pass;
        EXPECT_EQ(failures.size() - before, c.fails ? 1u : 0u) << c.pass;
        if (c.fails) {
            const OZO_StepFailure& f = failures.back();
            EXPECT_EQ(f.pass, c.pass);
            EXPECT_EQ(f.operationCode, int(operation_code::OZO_ifListOp));
            EXPECT_EQ(f.operandId, 1);
            EXPECT_NE(f.status, 0);
            // The box comes after the typed report, and names the step.
            ASSERT_GT(boxes.size(), boxesAtFailure);
            EXPECT_NE(boxes[boxesAtFailure].find("failed"), std::string::npos) << boxes[boxesAtFailure];
        } else {
            EXPECT_EQ(started, 0) << c.pass;
            EXPECT_TRUE(project.Run().AtProjectEnd()) << c.pass;
            const std::string saved = SavedValue(images_[size_t(c.pass)]);
            EXPECT_NEAR(std::strtod(saved.c_str(), nullptr), means_[size_t(c.pass)], 1e-6 * means_[size_t(c.pass)]);
        }
    }
}

// Without a window nothing needs to stay live while a step runs: a pass's steps run on the run's own
// thread, no worker is started, and no step posts a message (the run takes each step's done
// message, which carries its memory check, in its own loop, and looks between steps); a pass reads
// the memory status at most once, at its rewind, and its steps answer from that reading.
TEST_F(HeadlessProject, APassesStepsRunOnTheRunsThreadWithoutAMessage) {
    OZO_HeadlessProject project([](const OZO_Question&) { return OZO_Answer{}; }, [](const OZO_StepFailure&) {});
    int threads = 0;
    project.Manager().SetThreadStarter([&threads](std::function<void()> body) {
        ++threads;
        return std::thread(std::move(body));
    });
    std::string message;
    ASSERT_TRUE(project.Open(WriteProject(images_), message)) << message;
    ASSERT_EQ(project.Logs().AddFileList(1, images_), 0);
    for (int64_t pass = 0; pass < int64_t(images_.size()); ++pass) {
        SCOPED_TRACE(pass);
        const uint64_t postedBefore = ozo::Work().messagesPosted.load();
        const uint64_t readsBefore = ozo::Work().memoryReads.load();
        ASSERT_EQ(project.Run().StartPassNumber(pass, pass == 0), 0);
        int looks = 0;
        project.RunSteps([&looks] { ++looks; });
        ASSERT_FALSE(project.Going());
        // Before each step's done message is taken, and once more when the pass has ended.
        EXPECT_EQ(looks, 4);
        EXPECT_TRUE(project.Run().AtProjectEnd());
        const std::string saved = SavedValue(images_[size_t(pass)]);
        EXPECT_NEAR(std::strtod(saved.c_str(), nullptr), means_[size_t(pass)], 1e-6 * means_[size_t(pass)]);
        EXPECT_EQ(ozo::Work().messagesPosted.load() - postedBefore, 0u);
        // At most once: a pass may carry the reading of the one before (memory_status.cpp's bound).
        EXPECT_LE(ozo::Work().memoryReads.load() - readsBefore, 1u);
        // No view shows the operations' tips: none are described.
        EXPECT_EQ(project.Manager().Store().Count(), 3u);
        EXPECT_TRUE(project.Manager().OperationTips().empty());
    }
    EXPECT_EQ(threads, 0);
}

// The command line's passes are one run, as a whole Run's are: Yes to saving over existing files,
// once given, holds for every later pass, and given before the run no pass asks at all. Each pass
// still writes its file over the one found.
TEST_F(HeadlessProject, TheCommandsPassesAreOneRunAsToTheirQuestions) {
    {
        OZO_HeadlessProject first([](const OZO_Question&) { return OZO_Answer{}; }, [](const OZO_StepFailure&) {});
        std::string message;
        ASSERT_TRUE(first.Open(WriteProject(images_), message)) << message;
        ASSERT_EQ(first.Logs().AddFileList(1, images_), 0);
        for (int64_t pass = 0; pass < int64_t(images_.size()); ++pass) {
            ASSERT_EQ(first.Run().StartPassNumber(pass, pass == 0), 0);
            first.RunSteps();
        }
    }
    struct Case {
        const char* name;
        bool yesBeforeRun;
        int questions;
    };
    for (const Case& c : {Case{"Yes given before the run", true, 0}, Case{"Yes answered in the first pass", false, 1}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> outputs;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename().string().find('_') != std::string::npos && entry.path().extension() == ".txt") {
                outputs.push_back(entry.path().string());
                std::ofstream(outputs.back(), std::ios::binary) << "stale\n";
            }
        ASSERT_EQ(outputs.size(), images_.size());
        int questions = 0;
        OZO_HeadlessProject project(
            [&questions](const OZO_Question& q) {
                ++questions;
                EXPECT_NE(q.text.find("saves over existing files"), std::string::npos) << q.text;
                OZO_Answer a;
                a.button = OZO_Answer::kIdYes;
                return a;
            },
            [](const OZO_StepFailure&) {});
        std::string message;
        ASSERT_TRUE(project.Open(WriteProject(images_), message)) << message;
        ASSERT_EQ(project.Logs().AddFileList(1, images_), 0);
        project.Run().BeginRunOfPasses(c.yesBeforeRun);
        for (int64_t pass = 0; pass < int64_t(images_.size()); ++pass) {
            ASSERT_EQ(project.Run().StartPassNumber(pass, pass == 0), 0);
            project.RunSteps();
            ASSERT_TRUE(project.Run().AtProjectEnd()) << pass;
        }
        EXPECT_EQ(questions, c.questions);
        for (size_t i = 0; i < images_.size(); ++i)
            EXPECT_NEAR(std::strtod(SavedValue(images_[i]).c_str(), nullptr), means_[i], 1e-6 * means_[i]) << images_[i];
    }
}

// A batch's passes share a reading of the memory status while it is young and little was taken
// since; one that finds the memory short reads afresh at each pass before anything is swapped out,
// so a pass never swaps, nor fails to, on the figures of a pass before.
TEST_F(HeadlessProject, PassesShareAMemoryReadingUnlessTheMemoryIsShort) {
    struct Case {
        const char* name;
        uint64_t available;  // of 1,000,000 bytes in all
        bool everyPassReads;
    };
    for (const Case& c : {Case{"plenty free", 900000, false}, Case{"short of memory", 100000, true}}) {
        SCOPED_TRACE(c.name);
        int readings = 0;
        ozo::OverrideMemoryStatus([&readings, &c](ozo::MemoryStatus& s) {
            ++readings;
            s.totalPhysical = 1000000;
            s.availablePhysical = c.available;
            return true;
        });
        OZO_HeadlessProject project([](const OZO_Question&) { return OZO_Answer{}; }, [](const OZO_StepFailure&) {});
        std::string message;
        ASSERT_TRUE(project.Open(WriteProject(images_), message)) << message;
        ASSERT_EQ(project.Logs().AddFileList(1, images_), 0);
        const auto start = std::chrono::steady_clock::now();
        std::vector<int> perPass;
        for (int64_t pass = 0; pass < int64_t(images_.size()); ++pass) {
            const int before = readings;
            ASSERT_EQ(project.Run().StartPassNumber(pass, pass == 0), 0);
            project.RunSteps();
            ASSERT_FALSE(project.Going());
            EXPECT_NEAR(std::strtod(SavedValue(images_[size_t(pass)]).c_str(), nullptr), means_[size_t(pass)],
                        1e-6 * means_[size_t(pass)]);
            perPass.push_back(readings - before);
        }
        EXPECT_GE(perPass[0], 1);
        for (size_t pass = 1; pass < perPass.size(); ++pass) {
            // The bound's age, a second, cannot be reached by passes this small but on a stalled machine.
            const bool young = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900);
            if (c.everyPassReads) {
                EXPECT_GE(perPass[pass], 1) << pass;
            } else if (young) {
                EXPECT_EQ(perPass[pass], 0) << pass;
            }
        }
    }
    ozo::OverrideMemoryStatus({});
}

}  // namespace
