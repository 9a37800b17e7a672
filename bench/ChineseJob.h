#pragma once
// A large job description for the text conversion benchmarks: an array of condition rows, each
// an array of a code, a name, a note and a remark in Chinese, as a report job carries them
// from the window to the server. The texts are UTF-16; callers encode them as they need.
#include <string>
#include <vector>

namespace bench {

// Common words of the suite's documents, simplified forms only (each has a Big5 form).
inline const std::vector<std::u16string>& Words() {
    static const std::vector<std::u16string> words{
        u"采购", u"变更", u"单据", u"性质", u"信息", u"报表", u"条件", u"设定", u"客户", u"供应商",
        u"仓库", u"库存", u"数量", u"金额", u"税额", u"发票", u"销售", u"订单", u"出货", u"进货",
        u"退货", u"应收", u"应付", u"账款", u"会计", u"科目", u"部门", u"员工", u"薪资", u"生产",
        u"制造", u"工单", u"领料", u"备注", u"说明", u"日期", u"审核", u"确认", u"作废", u"结案",
        u"华新", u"示范", u"科技", u"股份", u"有限", u"公司", u"台北", u"上海", u"东莞", u"运输"};
    return words;
}

// The i-th text of about length characters: words in an order that changes from text to text,
// with the row number in it as a code would be.
inline std::u16string Text(int i, int length) {
    const auto& words = Words();
    std::u16string text;
    for (int k = 0; static_cast<int>(text.size()) < length; ++k)
        text += words[(i * 7 + k * 13 + k * k) % words.size()];
    for (char c : std::to_string(i)) text += static_cast<char16_t>(c);
    return text;
}

// Rows of four texts: code (8), name (20), note (40) and remark (60 characters).
struct TJobRows {
    std::vector<std::vector<std::u16string>> Rows;
};

// About megabytes of text once encoded in a double-byte code page (two bytes a character).
inline TJobRows JobRows(int megabytes) {
    TJobRows job;
    size_t bytes = 0;
    for (int i = 0; bytes < static_cast<size_t>(megabytes) << 20; ++i) {
        std::vector<std::u16string> row{Text(i, 8), Text(i + 1, 20), Text(i + 2, 40), Text(i + 3, 60)};
        for (const auto& t : row) bytes += t.size() * 2;
        job.Rows.push_back(std::move(row));
    }
    return job;
}

} // namespace bench
