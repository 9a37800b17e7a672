#pragma once
// Job descriptions as the option window of MERX52 builds them: texts as wide strings.
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

namespace samples {

inline Variant W(const char16_t* text) {
    return Variant(WideString(text));
}

inline Variant Array1(std::initializer_list<Variant> items) {
    Variant a = VarArrayCreate({1, static_cast<int>(items.size())}, varVariant);
    int i = 1;
    for (const Variant& v : items) a[i++] = v;
    return a;
}

// A report job of five conditions: the document-type range, sign-off, footer, date type and print
// date. marker goes into the report variant (environment entry 14).
inline Variant ReportJob(const WideString& marker = u"", int mode = 0) {
    const Variant when = Variant::FromDate(EncodeDate(2024, 5, 6) + EncodeTime(8, 30, 0, 0));
    Variant env = Array1({W(u"MERX52"), 14, 5, W(u"C01"), W(u"u01"), W(u"DB01"), when, W(u"MERX52S.Class1"), W(u"R"),
                          mode, when, W(u""), 3, Variant(marker)});
    Variant captions = Array1({VarArrayOf({W(u"单别"), W(u"sp01")}), VarArrayOf({W(u"签核"), W(u"grpSignIn")}),
                               VarArrayOf({W(u"页脚"), W(u"grpNote")}), VarArrayOf({W(u"日期类型"), W(u"cboDateType")}),
                               VarArrayOf({W(u"打印日期"), W(u"edPrintDate")})});
    Variant values =
        Array1({VarArrayOf({W(u"sp_Range"), W(u"A01"), W(u"Z99")}),
                VarArrayOf({W(u"每页打印签核"), true, W(u""), W(u""), W(u""), W(u"")}),
                VarArrayOf({W(u"每页打印页脚"), false, W(u"N01"), W(u"一"), W(u"二"), W(u"三")}),
                VarArrayOf({1, W(u"公历 YYYYMMDD")}), W(u"20240506")});
    return VarArrayOf({env, captions, values});
}

inline WideString RangeRule(const char16_t* control, const char16_t* position) {
    WideString line;
    const char16_t* fields[] = {u"0", control, u"Y", u"0", u"0", u"0", u"0", u"N", u"0", u"0", u"0", u"0", u"D", position};
    for (int i = 0; i < 14; ++i) line += (i ? WideString(1, u'\x03') : WideString()) + fields[i];
    return line;
}

// The same job made periodic: every 2 weeks on Wednesday at 08:30 from 2024-05-06 to the end of
// the year, the document-type range moving with each run.
inline Variant PeriodicJob(const WideString& marker = u"") {
    Variant job = ReportJob(marker, 2);
    job.Redim(4);
    job[0][9] = W(u"r");
    job[3] = VarArrayOf({W(u"Y"), W(u"08:30"), VarArrayOf({1, VarArrayOf({W(u"2"), 3})}),
                         VarArrayOf({W(u"20240506"), 2, W(u"20241231")})});
    job[4] = VarArrayOf({1, Variant(RangeRule(u"sp01", u"1"))});
    return job;
}

} // namespace samples
