/*
 * Builds the nested array of one MERX52 job: element 0 holds the 14 settings, 1 the captions and 2
 * the values. A job with a schedule gets two more elements, 3 and 4. Captions and values both run
 * from 1 to 5, and entry i of one belongs to entry i of the other, so they must be changed
 * together.
 */
#pragma once
// The MERX52 job description as the report window builds it (texts as wide strings).
#include "RunnerSupport.h"

inline WideString W(const char8_t* utf8) { return MultiByteToWideChar(CP_UTF8, U8(utf8)); }
// Widens byte by byte, which is right for ASCII only; Chinese texts must take the char8_t
// overload, which decodes UTF-8.
inline WideString W(const std::string& ascii) { return WideString(ascii.begin(), ascii.end()); }

// The MERX52 job description: one document-type condition, then sign-off, footer, date type and
// print date, as the report window builds it.
inline Variant Merx52Job(int mode, TDateTime submitted, TDateTime runTime, int genKinds, const char* begin, const char* end,
                  const Variant& schedule = Variant()) {
    // An empty schedule means a single run. The choice shows in two places, which must agree: the
    // letter in env[9] and the upper bound of the job array.
    bool periodic = !schedule.IsEmpty();
    Variant env = VarArrayCreate({1, 14}, varVariant);
    env[1] = W("MERX52");
    env[2] = 14;
    env[3] = 5;
    env[4] = W("KRV");
    env[5] = W("DS");
    env[6] = W("KRV");
    env[7] = Variant::FromDate(submitted);
    env[8] = W("MERX52S.Class1");
    env[9] = W(periodic ? "r" : "R");
    env[10] = mode;
    env[11] = Variant::FromDate(runTime);
    env[12] = W("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"DS\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>");
    env[13] = genKinds;
    env[14] = W("");
    Variant captions = VarArrayCreate({1, 5}, varVariant);
    // Entry 0 is a filler, so that the C arrays can be indexed from 1 like the variant arrays.
    const char* names[] = {"", "sp01", "grpSignIn", "grpNote", "cboDateType", "edPrintDate"};
    const char8_t* texts[] = {u8"", u8"选择单别", u8"签核", u8"页脚", u8"日期类型", u8"打印日期"};
    for (int i = 1; i <= 5; ++i) captions[i] = VarArrayOf({W(texts[i]), W(names[i])});
    Variant values = VarArrayCreate({1, 5}, varVariant);
    // "\4" is the single character with code 4, not the digit; it marks a range from begin to end.
    values[1] = VarArrayOf({W(u8"\4"), W(begin), W(end)});
    values[2] = VarArrayOf({W(u8"每页打印"), true, W("01"), W(u8"制表:"), W(u8"审核:"), W(u8"核准:")});
    values[3] = VarArrayOf({W(u8"每页打印"), true, W("01"), W(u8"本报表仅供内部参考"), W(""), W("")});
    values[4] = VarArrayOf({1, W(u8"公历 YYYYMMDD")});
    values[5] = W("20240506");
    Variant job = VarArrayCreate({0, periodic ? 4 : 2}, varVariant);
    job[0] = env;
    job[1] = captions;
    job[2] = values;
    if (periodic) {
        job[3] = schedule;
        job[4] = VarArrayOf({0});
    }
    return job;
}
