/*
 * Answers the plug-in's calls by name, through handlers registered once in the constructor.
 */
#include "suite/host/HostManager.h"

#include "platform/win/CodePage.h"

THostManager::THostManager(std::ostream& log) {
    // No catalogue yet: a message is named by its code.
    RegisterMethod("GetMessage", [](TArgs& a) { return "Message " + VarToStr(a[0]) + ";" + VarToStr(a[1]); });
    RegisterProperty("VersionType", [] { return Variant(1); });
    RegisterProperty("ProductID", [] { return Variant(3); });
    // The handler keeps a reference to log, so the stream must outlive the manager. The topic is
    // an array of at least two elements.
    RegisterMethod("CallHelp", [&log](TArgs& a) {
        const Variant& topic = a[0];
        log << "help " << AnsiToUtf8(VarToStr(topic[topic.LowBound()])) << " "
            << AnsiToUtf8(VarToStr(topic[topic.LowBound() + 1])) << "\n";
    });
}
