// A build without the Qt widget set: the host runs headless only.
#include "suite/host/HostDisplay.h"

bool HostHasDisplay() {
    return false;
}
void InstallHostDisplay(int&, char**) {}
void RunHostDisplay() {}
