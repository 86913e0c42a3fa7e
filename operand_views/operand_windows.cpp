/*
 * Connects the operands' abstract window and viewer interfaces to their Qt implementations.
 * InstallOperandWindows registers one object that forwards window requests, and a finder function
 * that wraps the process's viewer server. The server is looked up when the finder is called, not
 * at installation, so it may be created later.
 */
#include "operand_views/operand_windows.h"

#include "operand_views/image_edit.h"
#include "operand_views/region_window.h"
#include "operands/image_windows.h"
#include "operands/viewer_launch.h"
#include "platform/qt/viewer_channel.h"

namespace {

class QtImageWindows final : public OZO_ImageWindows {
public:
    int OpenRegionSelection(OZO_ImgDoc& document, OZO_Rect* rectangle, QObject* owner) override {
        return OpenRegionWindow(document, rectangle, owner);
    }
    int OpenPixelEditor(OZO_ImgDoc& document, QObject* ownerDialog, const QString& title) override {
        return OpenPixelEditorWindow(document, ownerDialog, title);
    }
    void RepaintEditor(OZO_ImgDoc& document) override { RepaintPixelEditor(document); }
    void CloseEditor(OZO_ImgDoc& document) override { ClosePixelEditor(document); }
};

class ServerRegistry final : public ViewerRegistry {
public:
    explicit ServerRegistry(ozo::ViewerServer& server) : server_(server) {}
    uint64_t Register(QObject* view, int ownerId) override { return server_.Register(view, ownerId, 0); }
    void Forget(uint64_t key) override { server_.Forget(key); }
    bool Raise(uint64_t key) override { return server_.Raise(key); }
    // Puts the server's path into the environment given, where a process started with it can find
    // it.
    void Announce(QProcessEnvironment& environment) const override {
        environment.insert(ozo::kViewerServerVariable, QString::fromStdString(server_.Path()));
    }

private:
    ozo::ViewerServer& server_;
};

ViewerRegistry* FindServer() {
    ozo::ViewerServer* server = ozo::ViewerServer::Instance();
    // Returning before the static below matters: the adapter holds a reference and is built only
    // once, so it must never be built from a null server.
    if (!server) return nullptr;
    // One adapter for the process's one server, made when the server first answers.
    static ServerRegistry registry(*server);
    return &registry;
}

}  // namespace

void InstallOperandWindows() {
    // Static because only its address is registered, and that has to stay valid after this
    // function returns.
    static QtImageWindows windows;
    SetImageWindows(&windows);
    SetViewerRegistryFinder(FindServer);
}
