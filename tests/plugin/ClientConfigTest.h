#pragma once
// A host test of the MERX52 library that points the client configuration (SchedraC.ini) at an
// application server of its own and puts the file back as it was at the end.
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/SchedraIni.h"
#include "tests/plugin/HostTest.h"

class TClientConfigTest : public THostTest {
protected:
    const char* LibraryFile() const override { return "MERX52C.dll"; }
    void SetUp() override {
        THostTest::SetUp();
        ClientIni = TSchedraIniC().ClientPath() + "SchedraC.ini";
        std::ifstream in(ClientIni);
        SavedIni.assign(std::istreambuf_iterator<char>(in), {});
    }
    void TearDown() override {
        THostTest::TearDown();
        std::ofstream(ClientIni) << SavedIni;
    }
    // The client configuration names this server; tokenLine goes into [DBPasswordCtrl] and
    // serverLines (each ending in CR LF) into [Server Information].
    void PointAt(const std::string& host, int port, const std::string& tokenLine = "",
                 const std::string& serverLines = "") {
        std::ofstream(ClientIni) << "[Server Information]\r\nComputerName=" << host << "\r\nServerPort=" << port
                                 << "\r\n" << serverLines << "\r\n[DBPasswordCtrl]\r\n" << tokenLine
                                 << "\r\n\r\n[CodePage]\r\nDBCodePage=936\r\nUICodePage=936\r\n";
    }
    std::string ClientIni, SavedIni;
};
