#pragma once
// The Qt 6 widget set: the model's forms become top-level windows and its windowed controls
// Qt widgets, kept in step with the model in both directions. Keys, mouse and focus reach the
// model first; Qt follows what the model decides.
#include "platform/vcl/Controls.h"

class QWidget;

// Creates the QApplication unless there is one (argc and argv must outlive it) and installs
// the Qt widget set into Application. Call it before the first window is created.
void InstallQtWidgetSet(int& argc, char** argv);
// Runs Qt's events and Application's message queue until Application terminates or no form
// is visible any more; returns the program's exit code (0).
int RunQtEventLoop();
// The widget showing a windowed control; nullptr while it has no window.
QWidget* QtWidget(const TWinControl* control);
