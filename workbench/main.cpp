#include "workbench/ozo_app.h"

int main(int argc, char** argv) {
    COzoApp app(argc, argv);
    if (!app.InitInstance()) {
        return 1;
    }
    return app.exec();
}
