/*
 * Replays a parsed operation log headless, with its file paths confined to a temporary folder. A
 * log passes two gates first: each block must load with its operation's reader, and each line
 * naming a path must have a shape the rewrite knows. The replay then drives the real operation
 * manager and run loop through stub view, document, frame and key objects, pumping Qt events until
 * the run ends or a question is asked. The folder, its input images and the application are
 * created once per process and shared by later replays, while managers and stubs are new each
 * time.
 */
#include "tests/fuzz/project_replay.h"

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/core/raise_status.h"
#include "io/image_formats.h"
#include "operands/operand_store.h"
#include "operations/catalogue/operation_descriptor.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "project/run/project_settings.h"
#include "project/run/run_loop.h"
#include "project/run_host.h"
#include "tests/platform/message_recorder.h"

namespace {

constexpr int kSide = 16;
constexpr size_t kMaxReplayBlocks = 8;
constexpr size_t kMaxReplayLines = 400;
constexpr int kReplayMilliseconds = 20000;

// The private folder: inputs in in/, whatever a replay saves in out/ (emptied after each replay).
struct Folder {
    std::string root, in, out;
    std::vector<std::string> images;  // one 16 x 16 TIFF per type the writer takes
};

// A 16 x 16 image of each type, with zeros of both signs, extremes and a ramp where the type has them.
void WriteImages(Folder& folder) {
    // Two values per pixel, enough for complex types. They run from -25 to 37.5 in quarter steps:
    // i = 0 gives (0 - 100) / 4 = -25, and i = 1 gives (37 - 100) / 4 = -15.75.
    std::vector<double> raw(size_t(kSide) * kSide * 2);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = double(int64_t(i * 37 % 251) - 100) / 4.0;
    raw[3] = -0.0;
    for (int type = OZOengine::IMG_BINARY; type <= OZOengine::IMG_SPECTRUM; ++type) {
        // Sixteen bytes per pixel fits two doubles, the widest case below. Narrower types fill
        // more elements than their image needs, which stays within the buffer.
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 16);
        for (size_t i = 0; i < size_t(kSide) * kSide * 2; ++i) {
            const double v = raw[i];
            switch (type) {
                case OZOengine::IMG_BINARY: pixels[i] = v > 0 ? 1 : 0; break;
                case OZOengine::IMG_GREY8: pixels[i] = uint8_t(int(v * 4) & 0xFF); break;
                case OZOengine::IMG_RGB24:
                    // The three colours lie in separate planes of 256 bytes, each shifted by 85.
                    // The loop above counts to 512, so the bound on i keeps one plane from running
                    // into the next. The first pixel, -25 * 4 = -100, becomes 156, 241 and 70.
                    for (int p = 0; p < 3 && i < size_t(kSide) * kSide; ++p)
                        pixels[size_t(p) * kSide * kSide + i] = uint8_t((int(v * 4) + 85 * p) & 0xFF);
                    break;
                case OZOengine::IMG_GREY16: reinterpret_cast<uint16_t*>(pixels.data())[i] = uint16_t(int(v * 300)); break;
                // Going through int64_t makes negative values wrap: -25 * 7e6 = -175000000 becomes
                // 4119967296. Converting a negative double straight to an unsigned type would be
                // undefined.
                case OZOengine::IMG_UINT32: reinterpret_cast<uint32_t*>(pixels.data())[i] = uint32_t(int64_t(v * 7e6)); break;
                case OZOengine::IMG_FLOAT: reinterpret_cast<float*>(pixels.data())[i] = float(v); break;
                default: reinterpret_cast<double*>(pixels.data())[i] = v; break;
            }
        }
        std::string name = folder.in + "/type" + std::to_string(type);
        std::unique_ptr<OZOio::OZO_ImgFile> file;
        try {
            file = OZOio::CreateImageFileForWrite(OZOio::FILE_TIFF, kSide, kSide, type, name);
        } catch (const OZOengine::RaisedStatus&) {
            // A type the writer refuses is skipped; only files that were written completely enter
            // the list.
            continue;
        }
        if (!file) continue;
        if (type == OZOengine::IMG_SPECTRUM) {
            file->originalWidth = kSide;
            file->originalHeight = kSide;
        }
        file->SetPixelBuffer(pixels.data());
        if (file->Write(name) == 0) folder.images.push_back(name);
    }
    // The path rewrite takes a hash modulo the number of images, so an empty list would divide by
    // zero.
    if (folder.images.empty()) std::abort();
}

// Built on the first call and kept for the whole process. It also changes the working directory of
// the process to out/, which therefore must outlive each replay.
const Folder& PrivateFolder() {
    static const Folder folder = [] {
        char pattern[] = "/tmp/ozo-fuzz-replay-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        Folder f;
        f.root = pattern;
        f.in = f.root + "/in";
        f.out = f.root + "/out";
        std::filesystem::create_directories(f.in);
        std::filesystem::create_directories(f.out);
        WriteImages(f);
        // Relative paths, and whatever an operation writes beside its inputs, stay in the folder too.
        if (chdir(f.out.c_str()) != 0) std::abort();
        return f;
    }();
    return folder;
}

bool StartsWith(const std::string& s, std::string_view head) { return s.compare(0, head.size(), head) == 0; }

// The element name of a line "<name>...", else empty.
std::string OpeningName(const std::string& line) {
    if (line.empty() || line[0] != '<') return {};
    const size_t end = line.find('>');
    return end == std::string::npos ? std::string() : line.substr(1, end - 1);
}

// Every path of the log pointed into the folder: opened files at one of the images (chosen by the old
// path, so the fuzzer picks the type), saved files into out/. False when a line naming a path has a
// shape this rewrite does not know, so that no path could slip past it.
bool RedirectPaths(TextLines& lines, const Folder& folder) {
    // Set while between a list's opening and closing lines, where each whole line is a path
    // without an element of its own.
    bool inList = false;
    std::string listEnd;
    const auto input = [&](const std::string& old) {
        return folder.images[std::hash<std::string>{}(old) % folder.images.size()];
    };
    for (std::string& line : lines) {
        if (inList) {
            if (line == listEnd) inList = false;
            else line = input(line);
            continue;
        }
        const bool mentions = line.find("OpdPath") != std::string::npos || line.find("OpdList") != std::string::npos;
        if (!mentions) continue;
        const std::string name = OpeningName(line);
        const std::string close = "</" + name + ">";
        if (StartsWith(name, KeyOpdListDest) && line == "<" + name + ">") {
            inList = true;
            listEnd = close;
            continue;
        }
        const bool dest = StartsWith(name, KeyOpdPathDest), src = StartsWith(name, KeyOpdPathSrc);
        // Skips the name and its two angle brackets. For a one-letter name X, the line
        // <X>/a/b.tif</X> has its value at 3, and 15 - 4 - 3 = 8 characters are taken as the old
        // path.
        const size_t valueAt = name.size() + 2;
        // The line must be exactly one element: long enough for both tags, ending in its own
        // closing tag, and with no other '<' inside the value. Anything else rejects the whole
        // log, not just the line.
        if ((!dest && !src) || line.size() < valueAt + close.size() ||
            line.compare(line.size() - close.size(), close.size(), close) != 0 ||
            line.find('<', valueAt) != line.size() - close.size())
            return false;
        const std::string old = line.substr(valueAt, line.size() - close.size() - valueAt);
        // Here "dest" paths are files to open and "src" paths are files to save. Saves share three
        // names, s0 to s2, so different old paths can meet in one file and a later save can find
        // an existing one.
        const std::string path =
            dest ? input(old) : folder.out + "/s" + std::to_string(std::hash<std::string>{}(old) % 3);
        line = "<" + name + ">" + path + close;
    }
    // A list that never closed would have had all its remaining lines replaced as paths, so such a
    // log is refused.
    return !inList;
}

// Short logs whose every block reads with its code's reader; selections wait for a person, so they
// are left out.
bool Accepted(const OZO_OperLog& log) {
    if (log.Lines().size() > kMaxReplayLines) return false;
    size_t blocks = 0;
    for (int i = 0; i < int(log.Lines().size()); ++i) {
        if (log.Lines()[size_t(i)] != "<Op>") continue;
        // The count rises before the test, so eight blocks pass and the ninth refuses the log.
        if (++blocks > kMaxReplayBlocks) return false;
        std::unique_ptr<OZO_Oper> op(CreateOperation(log.GetOpCode(i)));
        if (!op || log.LoadOperationParameters(i, op.get()) != 0) return false;
        if (op->descriptor.category == CategorySelectSubimage) return false;
    }
    return blocks > 0;
}

class View : public OZO_RunView {
public:
    QObject* MessageTarget() override { return target; }
    void SetClassCursor(int) override {}
    void SetWaitCursor(bool) override {}
    void InvalidateView() override {}
    void BeginModalState() override {}
    QObject* Widget() override { return nullptr; }
    QObject* target = nullptr;
};

// Stands in for the document. Only EndRun matters to the replay: its counter tells the waiting
// loop that the run is over, and it closes the opened replay in the manager.
class Document : public OZO_RunDocument {
public:
    void MarkModifiedDespiteReplay() override {}
    void MarkModified() override {}
    void ApplyOperandLog() override {}
    void EndRun() override {
        ++runsEnded;
        if (manager) manager->EndOpenedReplay();
    }
    void RunProject() override {}
    void RunProjectOneFile() override {}
    void RewindBatch() override {}
    void PushCalibrationToOperandManager() override {}
    void PushCalibrationToOperands() override {}
    void RefreshOperandDisplays() override {}
    void UpdateAllViews() override {}
    ExecTimeLog* TimeLog() override { return &times; }
    OZO_OpMangr* manager = nullptr;
    int runsEnded = 0;
    ExecTimeLog times;
};

class Frame : public OZO_RunFrame {
public:
    QObject* MessageTarget() override { return &recorder; }
    void Repaint() override {}
    void InvalidateFrame() override {}
    bool InModalState() override { return false; }
    void EndModalState() override {}
    bool LogExecutionTimes() override { return false; }
    ozotest::Recorder recorder;
};

class Keys : public OZO_EscapeKeys {
public:
    bool EscapePressed() override { return false; }
};

// Counts questions over the whole process and is never reset, so a replay compares it with the
// value it saw at its start.
std::atomic<int> boxes{0};

void StartApplication() {
    static QApplication* app = [] {
        // Must precede the constructor, which chooses the platform plugin. The arguments are
        // static because QApplication keeps referring to argc and argv for as long as it lives.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_projects";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
    // Boxes are answered OK; file dialogs and the value dialog are cancelled, so no path comes from them.
    SetQuestionHook([](const OZO_Question& q) {
        ++boxes;
        OZO_Answer a;
        a.button = q.kind == OZO_Question::MessageBox ? OZO_Answer::kIdOk : OZO_Answer::kIdCancel;
        return a;
    });
    // Zero is the result of a rejected dialog, so no dialog is ever shown or waited for.
    SetModalDialogRunner([](QDialog&) { return 0; });
}

}  // namespace

// Works on a copy, so the caller's log keeps its own paths. The cheap checks come first, and a
// refused log never starts the application.
void ReplayAcceptedLog(const OZO_ProjLogMng& parsed) {
    if (!Accepted(parsed.OperationLog())) return;
    const Folder& folder = PrivateFolder();
    OZO_ProjLogMng logs = parsed;
    TextLines redirected = logs.OperationLog().Lines();
    if (!RedirectPaths(redirected, folder)) return;
    logs.TakeOperationLines(std::move(redirected));
    StartApplication();
    {
        // The block makes the managers and stubs go away before out/ is emptied. They refer to one
        // another by address, so none may leave this scope.
        OZO_OpdMangr operands;
        OZO_OpMangr manager;
        View view;
        Document document;
        Frame frame;
        Keys keys;
        manager.SetLogManager(&logs);
        manager.SetOperandManager(&operands);
        manager.SetView(&view);
        manager.SetOperationFactory([](int code) { return CreateOperation(code); });
        auto loop = std::make_unique<OZO_RunLoop>(manager, view, document, frame, &keys);
        // The loop needs the view to be constructed, and the view needs the loop as its message
        // target, so this link can only be made afterwards.
        view.target = loop.get();
        document.manager = &manager;

        logs.MoveCurrentLine(-1);
        manager.BeginReplay();
        manager.BeginOpenedReplay();
        ozo::PostMessage(loop.get(), ozo::UM_RUN_STEP);
        ozo::PostMessage(loop.get(), ozo::UM_RUN_STEP);
        const int shown = boxes;
        QElapsedTimer timer;
        timer.start();
        // A question also counts as an end, since a run stopped by a message box might not reach
        // EndRun. Either way the worker must be idle and no operation current, or the teardown
        // below would destroy objects still in use.
        const auto ended = [&] {
            return (document.runsEnded > 0 || boxes > shown) && !manager.IsWorkerRunning() &&
                   manager.Execution().Current() == nullptr;
        };
        while (!ended()) {
            // Aborting makes the fuzzer report a hang of more than 20 seconds as a failure with
            // its input.
            if (timer.elapsed() > kReplayMilliseconds) std::abort();  // a replay that never ends
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Gives events still queued when the run ended a chance to arrive while their receivers
        // exist.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The loop was built on the manager, view, document, frame and keys, so it goes before
        // them.
        loop.reset();
    }
    std::error_code ignored;
    // Empties the folder but keeps it, since it is the working directory and the next replay saves
    // there. With the error code, a folder that cannot be listed yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder.out, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}
