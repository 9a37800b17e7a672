/*
 * Shows the host's windows through the Qt widget set and event loop.
 */
#include "platform/qt/QtWidgetSet.h"
#include "suite/host/HostDisplay.h"

bool HostHasDisplay() {
    return true;
}
void InstallHostDisplay(int& argc, char** argv) {
    InstallQtWidgetSet(argc, argv);
}
void RunHostDisplay() {
    RunQtEventLoop();
}
