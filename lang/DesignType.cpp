#include "lang/DesignType.h"

#include "runtime/SchedraIni.h"

std::unique_ptr<TSchedraIni> ReadSchedraIni(TDesignType designType) {
    if (designType == dtServer) return std::make_unique<TSchedraIniS>();
    return std::make_unique<TSchedraIniC>();
}

AnsiString BasePathOf(const TSchedraIni& ini) {
    if (auto* client = dynamic_cast<const TSchedraIniC*>(&ini)) return client->ClientPath();
    return static_cast<const TSchedraIniS&>(ini).ServerPath();
}
