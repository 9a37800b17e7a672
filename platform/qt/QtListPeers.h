#pragma once
// Peers of the list view, tree view and status bar.
#include "platform/qt/QtPeers.h"

class QWidget;

// nullptr when control is none of these.
std::unique_ptr<TQtPeer> CreateListPeer(TWinControl* control, QWidget* parent);
