#pragma once
// Real windows for the host: the Qt widget set when the build has it.

// True when this build can show windows on a display.
bool HostHasDisplay();
// Installs the display's widget set; call before the plug-in is loaded.
void InstallHostDisplay(int& argc, char** argv);
// Delivers the display's events until no window is shown any more.
void RunHostDisplay();
