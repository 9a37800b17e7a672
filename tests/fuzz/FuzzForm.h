#pragma once
// The form the form-description and language-package targets read into, and the description of
// its controls that the language target starts from.
#include "platform/vcl/Forms.h"

class TFuzzForm : public TForm {
    KR_CLASS(TFuzzForm, TForm)
public:
    using TForm::TForm;
};

inline const char* const FuzzFormText =
    "object frmFuzz: TFuzzForm\n"
    "  Caption = 'fuzz'\n"
    "  object pnlTop: TPanel\n"
    "    Align = alTop\n"
    "    object btnOk: TButton\n      Caption = 'OK'\n    end\n"
    "    object lblName: TLabel\n      Caption = 'name'\n    end\n"
    "  end\n"
    "  object edName: TEdit\n  end\n"
    "  object cboKind: TComboBox\n    Items.Strings = (\n      'a'\n      'b')\n  end\n"
    "  object memNote: TMemo\n  end\n"
    "  object chkAll: TCheckBox\n  end\n"
    "end\n";
