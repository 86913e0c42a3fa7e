#pragma once
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>

class OZO_Palettizer;
class QObject;
namespace OZOengine {
class OZO_Image;
}

// What a viewer shows: an image operand's data image and palettizer, with its name, id, scale and
// the view that hears from the viewer.
struct ViewerSubject {
    OZOengine::OZO_Image* image = nullptr;
    OZO_Palettizer* palettizer = nullptr;
    std::string name;
    int ownerId = 0;
    double metresPerPixel = 0.0;
    QObject* ownerView = nullptr;
};

// The workbench's end of the viewers' channel back: each launch registers the view that hears from
// its viewer under a key the viewer names. The window layer installs the process's one server
// (operand_views/operand_windows.h); without one no viewer can be started.
class ViewerRegistry {
public:
    virtual ~ViewerRegistry() = default;
    // A new random key, non-zero, for a viewer reporting about operand ownerId to view.
    virtual uint64_t Register(QObject* view, int ownerId) = 0;
    // The viewer's records are no longer delivered.
    virtual void Forget(uint64_t key) = 0;
    // Asks the viewer to raise its window; false when it is not connected.
    virtual bool Raise(uint64_t key) = 0;
    // Names the server in the environment a viewer starts with.
    virtual void Announce(QProcessEnvironment& environment) const = 0;
};
// The registry, or null when none can listen; called on the GUI thread.
using ViewerRegistryFinder = ViewerRegistry* (*)();
void SetViewerRegistryFinder(ViewerRegistryFinder finder);

// The viewer program the workbench starts: ozoImage beside the workbench's own program unless a
// test names another.
void SetViewerProgram(const std::string& path);
std::string ViewerProgram();

// The arguments of a viewer for the subject's image in the transfer file, reporting with the key.
QStringList ViewerArguments(const ViewerSubject& subject, const std::string& transferFile, uint64_t key);

// One viewer started for an image operand: its process, its key on the workbench's viewer server
// and the transfer file it was given.
class ViewerLaunch {
public:
    // Writes the subject's image to a new transfer file and starts the viewer; null after showing
    // the user why it could not (nothing is left behind then).
    static std::unique_ptr<ViewerLaunch> Start(const ViewerSubject& subject);
    // Kills and reaps a viewer still running; the key is forgotten first, so nothing arrives from it.
    ~ViewerLaunch();
    ViewerLaunch(const ViewerLaunch&) = delete;
    ViewerLaunch& operator=(const ViewerLaunch&) = delete;

    bool Running() const { return process_.state() != QProcess::NotRunning; }
    // Asks the viewer to bring its window forward; a window system may refuse.
    bool Raise();
    int64_t ProcessId() const { return pid_; }
    uint64_t Key() const { return key_; }
    const std::string& TransferFile() const { return transferFile_; }

private:
    ViewerLaunch() = default;
    // Forgets the key and deletes the file when the viewer left it.
    void Ended();

    QProcess process_;
    int64_t pid_ = 0;
    uint64_t key_ = 0;
    std::string transferFile_;
};
