/*
 * Shows an image in a separate ozoImage process and ties that process to a ViewerLaunch object.
 * Start writes the image to a temporary file, registers a key with the registry, and passes both
 * on the command line; it returns null when the file, the registry or the process cannot be had.
 * The object owns the key, the file and the process, and gives them up when the process finishes
 * or the object is destroyed, whichever comes first. A finder has to be set before Start, since
 * without one there is no registry.
 */
#include "operands/viewer_launch.h"

#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/image.h"
#include "io/tiff_file.h"
#include "operands/palettizer.h"
#include "platform/numbers.h"
#include "platform/report.h"
#include "platform/temp_folder.h"

namespace {

// The release store and acquire load make whatever the setting thread wrote before installing the
// finder visible to the thread that calls it.
std::atomic<ViewerRegistryFinder> registryFinder{nullptr};

ViewerRegistry* Registry() {
    const ViewerRegistryFinder find = registryFinder.load(std::memory_order_acquire);
    return find ? find() : nullptr;
}

std::string& ProgramOverride() {
    // Built at first use, so it is ready even when the setter runs during static initialisation.
    // Unlike the finder, the string has no synchronisation.
    static std::string path;
    return path;
}

void ShowLaunchFailure() { ozo::Report("Cannot create ozoImage process", " Error creating full size view "); }

// The image written to a new file of the private folder; the file's path, or empty after telling the
// user why not.
std::string WriteTransferFile(const ViewerSubject& subject) {
    OZOengine::OZO_Image* image = subject.image;
    // No image gives an empty path without a message, so Start then returns null silently.
    if (!image || !image->store) return {};
    const std::string folder = ozo::PrepareTempFolder();
    if (folder.empty()) {
        ozo::Report("Cannot access directory " + ozo::TempFolderPath(), " Error opening temporary directory ");
        return {};
    }
    OZOio::OZO_TIFF file(image->width, image->height, image->TypeCode());
    file.originalWidth = image->width;
    file.originalHeight = image->height;
    // file.palette points into this table, so it has to live until Write is done.
    std::vector<OZOio::RgbQuad> table(256);
    // Cluster and custom palettes travel in the file (custom wins); the others as the palette code.
    if (OZO_Palettizer* p = subject.palettizer) {
        // The custom palette comes second and overwrites the cluster one. Each is applied before
        // Entries and Palette are read, and a failed one is skipped, leaving any earlier result in
        // place.
        for (bool custom : {false, true}) {
            if (custom ? !p->HasCustomPalette() : !p->HasClusterPalette()) continue;
            if ((custom ? p->ApplyCustomPalette() : p->ApplyClusterPalette()) != 0) continue;
            if (image->format.bpp > 8) continue;
            // Held to the size of table: 300 entries would be cut to 256, which is 1024 bytes at
            // four bytes each.
            file.paletteEntries = int(std::min<uint64_t>(p->Entries(), 256));
            std::copy_n(p->Palette(), size_t(file.paletteEntries) * 4, reinterpret_cast<uint8_t*>(table.data()));
            file.palette = table.data();
        }
    }
    // Created exclusively, so that launches never write into each other's files.
    std::string path = folder + "opdXXXXXX.TMP";
    // The 4 is the length of ".TMP". mkstemps puts the name it chose into path and creates the
    // file; the descriptor is closed because Write is given the path.
    const int fd = mkstemps(path.data(), 4);
    int status = 0;
    if (fd < 0) {
        status = -1;
    } else {
        close(fd);
        status = OZOengine::GuardedStatus([&] {
            file.SetPixelBuffer(image->store->Pin());
            // The status is kept until Unpin has run, so a failure reported by Write does not
            // leave the buffer pinned.
            const int written = file.Write(path);
            image->store->Unpin();
            return written;
        });
    }
    if (status != 0) {
        // Without a descriptor no file was created here, so there is none to delete.
        if (fd >= 0) std::remove(path.c_str());
        ozo::Report("Cannot save temporary file " + path, " Error opening temporary file ");
        return {};
    }
    return path;
}

}  // namespace

void SetViewerRegistryFinder(ViewerRegistryFinder finder) { registryFinder.store(finder, std::memory_order_release); }

void SetViewerProgram(const std::string& path) { ProgramOverride() = path; }

std::string ViewerProgram() {
    // An empty override means the program beside the application.
    if (!ProgramOverride().empty()) return ProgramOverride();
    return (QCoreApplication::applicationDirPath() + "/ozoImage").toStdString();
}

QStringList ViewerArguments(const ViewerSubject& subject, const std::string& transferFile, uint64_t key) {
    const OZO_Palettizer* p = subject.palettizer;
    std::string title = subject.name;
    // "my image" is passed as "my*image"; a "*" already in the name can no longer be told from a
    // space.
    std::replace(title.begin(), title.end(), ' ', '*');
    return {QString::fromStdString(transferFile),
            "-w", QString::number(key),
            "-o", QString::number(subject.ownerId),
            "-p", QString::number(p ? p->PaletteCode() : 0),
            "-g", QString::fromStdString(ozo::FormatC("%f", p ? p->Gamma() : 1.0)),
            "-m", QString::fromStdString(ozo::FormatC("%g", subject.metresPerPixel)),
            "-t", QString::fromStdString(title)};
}

std::unique_ptr<ViewerLaunch> ViewerLaunch::Start(const ViewerSubject& subject) {
    const std::string file = WriteTransferFile(subject);
    if (file.empty()) return nullptr;
    // A workbench that cannot listen for its viewers cannot start one.
    ViewerRegistry* server = Registry();
    if (!server) {
        // No ViewerLaunch owns the file yet, so it is deleted by hand; once transferFile_ is set,
        // the destructor does it.
        std::remove(file.c_str());
        ShowLaunchFailure();
        return nullptr;
    }
    std::unique_ptr<ViewerLaunch> launch(new ViewerLaunch);
    launch->transferFile_ = file;
    launch->key_ = server->Register(subject.ownerView, subject.ownerId);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Has to come before setProcessEnvironment, which takes a copy: later changes to environment
    // would not reach the viewer.
    server->Announce(environment);
    launch->process_.setProcessEnvironment(environment);
    launch->process_.setProcessChannelMode(QProcess::ForwardedChannels);
    launch->process_.setInputChannelMode(QProcess::ForwardedInputChannel);
    launch->process_.setProgram(QString::fromStdString(ViewerProgram()));
    launch->process_.setArguments(ViewerArguments(subject, file, launch->key_));
    launch->process_.start();
    // Blocks the caller for up to ten seconds.
    if (!launch->process_.waitForStarted(10000)) {
        launch.reset();  // forgets the key and deletes the file
        ShowLaunchFailure();
        return nullptr;
    }
    launch->pid_ = launch->process_.processId();
    ViewerLaunch* raw = launch.get();
    // The lambda holds a bare pointer, which is valid because the destructor disconnects the
    // process before the object goes.
    QObject::connect(&launch->process_, &QProcess::finished, &launch->process_, [raw] { raw->Ended(); });
    return launch;
}

ViewerLaunch::~ViewerLaunch() {
    if (ViewerRegistry* server = key_ ? Registry() : nullptr) server->Forget(key_);
    key_ = 0;
    // Disconnected first, so that a finish signalled during the wait below does not call Ended
    // from inside the destructor.
    process_.disconnect();
    if (Running()) {
        process_.kill();
        process_.waitForFinished(10000);
    }
    // The key is already 0, so this only deletes the file, after the viewer has been stopped.
    Ended();
}

bool ViewerLaunch::Raise() {
    ViewerRegistry* server = Registry();
    return server && server->Raise(key_);
}

void ViewerLaunch::Ended() {
    // Clearing the key and the path makes a second call do nothing, as when the process finishes
    // and the object is destroyed later.
    if (key_) {
        if (ViewerRegistry* server = Registry()) server->Forget(key_);
        key_ = 0;
    }
    if (!transferFile_.empty()) {
        std::remove(transferFile_.c_str());
        transferFile_.clear();
    }
}
