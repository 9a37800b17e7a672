// Bit buttons paint themselves: the model's picture, not a native push button.
#include "platform/qt/QtControls.h"
#include "platform/vcl/Buttons.h"

namespace {

const bool registered = RegisterQtPeerOf<TBitBtn, TCanvasPeer>();

} // namespace
