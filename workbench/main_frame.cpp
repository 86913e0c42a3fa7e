#include "workbench/main_frame.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("ozo");
    resize(1024, 768);
}
