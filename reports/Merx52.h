#pragma once
// TfrmMerx52: the option window of report program MERX52, one condition: the document types (单别)
// of the table CMSMQ, entered in the selection panel sp01.
#include "controls/SelectPanel.h"
#include "reports/BaseRpt.h"

class TfrmMerx52 : public TfrmBaseRpt {
    KR_CLASS(TfrmMerx52, TfrmBaseRpt)
public:
    using TfrmBaseRpt::TfrmBaseRpt;

    TSelectPanel* sp01 = nullptr;

    void FormCreate(TObject* sender);
    void InitProgram() override;
    bool InitFromLaunchParams(const Variant& params) override;
    bool FillConditionInfo(Variant& infos, int lastIndex) override;
    bool FillConditionTexts(Variant& texts, int lastIndex) override;
    void F2Key(Word key, TWinControl* control) override;
};
