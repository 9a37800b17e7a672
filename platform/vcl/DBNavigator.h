#pragma once
// The data set navigator, as far as forms use it: a panel that carries its buttons' hints.
#include "platform/vcl/ExtCtrls.h"

class TDBNavigator : public TCustomPanel {
    KR_CLASS(TDBNavigator, TCustomPanel)
public:
    explicit TDBNavigator(TComponent* owner);
    ~TDBNavigator() override;

    // One line per button, first to last; empty when the buttons keep their own hints.
    TStrings* Hints() const { return FHints.get(); }
    void SetHints(TStrings* value) { FHints->Assign(value); }

private:
    std::unique_ptr<TStringList> FHints;
};
