// The INI files (SchedraC.ini, SchedraS.ini and the others read through TIniFile), parsed from
// memory and read by the sections and keys the programs ask for and by names taken from the input.
#include "platform/rtl/Classes.h"
#include "runtime/IniFiles.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const AnsiString section = input.Text('\n');
    const AnsiString key = input.Text('\n');
    const AnsiString text = input.Rest();
    const TIniFile ini("fuzz.ini", text);
    TStringList list;
    for (const AnsiString& name : {section, AnsiString("System"), AnsiString("WorkDLLPath"), AnsiString("Server")}) {
        (void)ini.SectionExists(name);
        ini.ReadSection(name, &list);
        for (int i = 0; i < list.Count(); ++i) {
            (void)ini.ReadString(name, list.Strings(i), "");
            (void)ini.ReadInteger(name, list.Strings(i), -1);
            (void)ini.ReadBool(name, list.Strings(i), false);
        }
        ini.ReadSectionValues(name, &list);
        for (int i = 0; i < list.Count(); ++i) (void)list.ValueFromIndex(i);
        (void)ini.ReadString(name, key, "default");
    }
    return 0;
}
