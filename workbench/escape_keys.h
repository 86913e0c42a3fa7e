#pragma once
#include <QObject>
#include <atomic>

#include "project/run/run_loop.h"

// Esc presses seen by the application's event filter: the window program's keys for its run loop.
class OZO_QtEscapeKeys : public QObject, public OZO_EscapeKeys {
public:
    OZO_QtEscapeKeys();
    ~OZO_QtEscapeKeys() override;
    bool EscapePressed() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::atomic<bool> pressed_{false};
};
