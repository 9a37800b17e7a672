#include "lang/DesignType.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/rtl/FileStamp.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"
#include "runtime/SchedraIni.h"

namespace {

// A configuration with what it was read from: the registry, and the files it reads or would read
// instead (the user's profile copy).
struct TReadConfig {
    std::shared_ptr<const TRegStore> Registry;
    timespec ReadAt{};
    unsigned long long ReadInBatch = 0; // within that batch its stamps are trusted however fresh
    std::vector<std::pair<AnsiString, TFileStamp>> Files;
    std::shared_ptr<const TSchedraIni> Ini;

    bool Current() const {
        if (!Ini || RegistrySnapshot() != Registry) return false;
        const bool sameBatch = ReadInBatch != 0 && ReadInBatch == StampBatchNumber();
        for (const auto& [file, stamp] : Files) {
            const TFileStamp now = FileStampOf(file);
            if (!(now == stamp) || !(sameBatch || StampSettled(now, ReadAt))) return false;
        }
        return true;
    }
};

std::shared_ptr<const TSchedraIni> LoadSchedraIni(TDesignType designType) {
    if (designType == dtServer) return std::make_shared<TSchedraIniS>();
    return std::make_shared<TSchedraIniC>();
}

} // namespace

std::shared_ptr<const TSchedraIni> ReadSchedraIni(TDesignType designType) {
    static std::mutex lock;
    static TReadConfig read[2];
    TReadConfig& slot = read[designType == dtServer ? 1 : 0];
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (slot.Current()) return slot.Ini;
    }
    // Stamped before reading: a change while reading leaves the stamps unsettled, read again next time.
    TReadConfig fresh;
    fresh.Registry = RegistrySnapshot();
    fresh.ReadAt = StampClock();
    fresh.ReadInBatch = StampBatchNumber();
    fresh.Ini = LoadSchedraIni(designType);
    const TSchedraIni& ini = *fresh.Ini;
    if (!ini.IniFileName().empty()) {
        fresh.Files.emplace_back(ini.IniFileName(), FileStampOf(ini.IniFileName()));
        if (!ini.ProfileType().empty() && ini.ProfileType() != "0") {
            const AnsiString profiled =
                BasePathOf(ini) + "Profile/" + ini.UserName() + "/" + ExtractFileName(ini.IniFileName());
            if (profiled != ini.IniFileName()) fresh.Files.emplace_back(profiled, FileStampOf(profiled));
        }
    }
    const std::lock_guard<std::mutex> guard(lock);
    slot = fresh;
    return slot.Ini;
}

AnsiString BasePathOf(const TSchedraIni& ini) {
    if (auto* client = dynamic_cast<const TSchedraIniC*>(&ini)) return client->ClientPath();
    return static_cast<const TSchedraIniS&>(ini).ServerPath();
}
