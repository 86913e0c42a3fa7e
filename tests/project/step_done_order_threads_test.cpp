// The worker sets a step's result before it tells the view the step is done: a message that finds
// the result unset would be posted again and the step's end read too early.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "engine/core/status_codes.h"
#include "operations/operation_families.h"
#include "tests/project/input_commands_fixture.h"
#include "tests/project/log_blocks.h"

namespace {

// The dispatcher of a thread that never runs its loop. Posting to an object of that thread wakes
// the dispatcher on the posting thread, at the moment of the post: what it reads then is what a
// message posted at that moment could find.
class PostWatcher : public QAbstractEventDispatcher {
public:
    explicit PostWatcher(std::function<std::optional<int>()> read) : read_(std::move(read)) {}

    std::vector<std::optional<int>> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    void wakeUp() override {
        std::lock_guard lock(mutex_);
        seen_.push_back(read_());
    }
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void interrupt() override {}

private:
    std::function<std::optional<int>()> read_;
    std::mutex mutex_;
    std::vector<std::optional<int>> seen_;
};

class WatchedRunView : public ozotest::RecordingRunView {
public:
    QObject* MessageTarget() override { return target; }
    QObject* target = nullptr;
};

struct Case {
    const char* what;
    int executeStatus;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// An open whose Execute, run by the worker, fails.
class FailingOpen : public OZO_ifopenOp {
public:
    explicit FailingOpen(int status) : status_(status) {}
    int Execute() override { return status_; }

private:
    int status_;
};

class StepDoneOrder : public ozotest::InputCommandsFixture, public ::testing::WithParamInterface<Case> {};

// A step that succeeds (the result 0) and one whose Execute fails (its status): the messages of the finished step find its result already set.
TEST_P(StepDoneOrder, MessagesOfAFinishedStepFindItsResultSet) {
    const Case c = GetParam();
    const std::string path = dir.File("cell.tif");
    WritePages(path, 1);
    answer.button = OZO_Answer::kIdOk;
    answer.path = path;
    manager.AddImageOperand(operands.Store().PlaceNext());
    ASSERT_EQ(ozotest::Blocks(project.OperationLog().Lines()), (std::vector<std::string>{"1:>1"}));
    manager.SetOperationFactory([&](int code) -> OZO_Oper* {
        if (code != 1) return nullptr;
        return c.executeStatus ? new FailingOpen(c.executeStatus) : new OZO_ifopenOp;
    });

    // The thread that owns the dispatcher never starts and so never frees it.
    auto watcher = std::make_unique<PostWatcher>([this] { return manager.Execution().WorkerResult(); });
    QThread watched;
    watched.setEventDispatcher(watcher.get());
    QObject target;
    target.moveToThread(&watched);
    WatchedRunView watchedView;
    watchedView.target = &target;
    manager.SetView(&watchedView);

    ASSERT_EQ(manager.ExecuteNextStep(), 0);
    while (!manager.Execution().WorkerEnded()) std::this_thread::yield();
    const std::optional<int> result = manager.Execution().WorkerResult();
    EXPECT_EQ(result, std::optional<int>(c.executeStatus));
    // The memory check and the done message on success, the done message alone on failure.
    EXPECT_EQ(watcher->Seen(), std::vector<std::optional<int>>(c.executeStatus ? 1 : 2, result));

    manager.AbortOperation();
    manager.SetView(&view);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepDoneOrder, ::testing::Values(Case{"succeeds", 0},
                                           Case{"fails", OZOengine::ST_NO_MEMORY}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
