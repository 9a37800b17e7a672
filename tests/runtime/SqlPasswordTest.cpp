/*
 * Checks that passwords survive encoding and decoding, and what the decoder does with malformed
 * text. The key comes from the registry, so a value can be read back as long as the same key is
 * installed. Failures are reported in the alert log, whose folder also comes from the registry.
 */
#include "runtime/SqlPassword.h"

#include "platform/rtl/SysUtils.h"
#include "runtime/AlertLog.h"
#include "tests/ScratchTest.h"

namespace {

class SqlPasswordTest : public TScratchTest {};

TEST_F(SqlPasswordTest, RoundTrip) {
    // The string holds all 256 byte values, including NUL, so neither direction may treat the
    // password as NUL-terminated.
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    for (const std::string& password : {std::string("sa"), std::string("p@ss w0rd"), std::string("密码"),
                                        std::string(300, 'x'), everyByte}) {
        const AnsiString encoded = EncodeSQLSa(password);
        // A byte becomes two hexadecimal digits: "sa" gives 4 characters, the 300 letters give
        // 600.
        EXPECT_EQ(encoded.size(), 2 * password.size());
        EXPECT_EQ(encoded.find_first_not_of("0123456789ABCDEF"), AnsiString::npos) << encoded;
        EXPECT_EQ(encoded.find(password), AnsiString::npos);
        EXPECT_EQ(DecodeSQLSa(encoded), password);
    }
}

TEST_F(SqlPasswordTest, EachPositionIsTransformedOnItsOwn) {
    const AnsiString encoded = EncodeSQLSa("aaaa");
    // Equal letters at neighbouring positions must give different digit pairs, so a repeated
    // letter does not show in the encoded text.
    EXPECT_NE(encoded.substr(0, 2), encoded.substr(2, 2));
    EXPECT_NE(encoded.substr(2, 2), encoded.substr(4, 2));
    EXPECT_EQ(DecodeSQLSa(LowerCase(encoded)), "aaaa");
}

TEST_F(SqlPasswordTest, EmptyPasswordIsStoredAsTheMarker) {
    const AnsiString encoded = EncodeSQLSa("");
    EXPECT_EQ(encoded, EncodeSQLSa(EmptyPasswordMarker));
    EXPECT_EQ(DecodeSQLSa(encoded), "");
    EXPECT_EQ(DecodeSQLSa(""), "");
}

TEST_F(SqlPasswordTest, OddLastDigitIsIgnored) {
    // Six digits hold "abc"; the seventh has no partner and is dropped without an error.
    EXPECT_EQ(DecodeSQLSa(EncodeSQLSa("abc") + "7"), "abc");
    EXPECT_EQ(DecodeSQLSa("7"), "");
}

TEST_F(SqlPasswordTest, MalformedValueGivesTheErrorMarkerAndAReport) {
    // The fixed clock makes the date in the log's file name predictable, and the registry entry
    // decides the folder in which the log is written.
    SetLogClock([] { return EncodeDate(2024, 3, 5); });
    SetRegistry(Key("Software\\KRV\\Schedra", Value("ClientPath", Path("app/"))));
    // A pair must consist of two digits: " 1" and "-1" are refused although a general number
    // parser might accept them. In the first value two good pairs come before the bad one, and
    // still no partial password is returned.
    for (const AnsiString& bad :
         {EncodeSQLSa("ab") + "zz", AnsiString("G1"), AnsiString(" 1"), AnsiString("-1")})
        EXPECT_EQ(DecodeSQLSa(bad), PasswordErrorMarker) << bad;
    SetLogClock({});
    const std::string log = ReadFile(Folder / "app" / "Log" / "Alert_QuorlGenerator_20240305.log");
    EXPECT_NE(log.find(" on " + EncodeSQLSa("DecodeSQLSa") + " "), std::string::npos) << log;
    EXPECT_NE(log.find("Exception is EConvertError\r\nMessage 01: '$zz' is not a valid integer value"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Programer Message: 解析 Sa 时发生错误!"), std::string::npos) << log;
}

TEST_F(SqlPasswordTest, KeyComesFromTheRegistry) {
    const AnsiString withDefault = EncodeSQLSa("secret");
    SetRegistry(Key("Software\\KRV\\Schedra", Value("PasswordKey", "site key")));
    const AnsiString withSiteKey = EncodeSQLSa("secret");
    EXPECT_NE(withSiteKey, withDefault);
    EXPECT_EQ(DecodeSQLSa(withSiteKey), "secret");
    // A wrong key raises no error, it just yields another text, so after a key change the stored
    // passwords have to be encoded again.
    EXPECT_NE(DecodeSQLSa(withDefault), "secret");
    SetRegistry(Key("Software\\KRV\\Schedra", Value("PasswordKey", DefaultPasswordKey)));
    EXPECT_EQ(EncodeSQLSa("secret"), withDefault);
    SetRegistry(Key("Software\\KRV\\Schedra", Value("PasswordKey", "")));
    EXPECT_EQ(EncodeSQLSa("secret"), withDefault);
}

} // namespace
