inherited frmGeneCondition: TfrmGeneCondition
  Width = 484
  Height = 216
  BorderIcons = []
  BorderStyle = bsDialog
  KeyPreview = True
  Position = poScreenCenter
  OnKeyPress = FormKeyPress
  object lblCondition: TDBLabel
    Left = 8
    Top = 14
    Caption = '         方案名'
    FocusControl = edConName
    Gap = 4
    Pos = psLeft
  end
  object edConName: TEdit
    Left = 100
    Top = 10
    Width = 200
    Height = 21
    MaxLength = 20
    Color = 11534335
    TabOrder = 0
  end
  object gbDateFields: TGroupBox
    Left = 8
    Top = 40
    Width = 460
    Height = 104
    Caption = '日期字段'
    TabOrder = 1
    object lblDateCondition: TLabel
      Left = 8
      Top = 20
      Caption = '      条件'
    end
    object cbodatecondition: TComboBox
      Left = 64
      Top = 16
      Width = 200
      Height = 20
      Style = csDropDownList
      OnChange = cbodateconditionChange
    end
    object pnEdit: TPanel
      Left = 4
      Top = 42
      Width = 450
      Height = 28
      BevelOuter = bvNone
      object edSetDate: TBitCheckBox
        Left = 4
        Top = 4
        Width = 110
        Height = 17
        Caption = '变动日期'
        OnClick = edSetDateClick
      end
      object lblSetRun: TLabel
        Left = 118
        Top = 6
        Caption = '=预定运行日'
      end
      object seSetDay1: TSpinEdit
        Left = 200
        Top = 4
        Width = 40
        Height = 22
        MaxLength = 3
        MinValue = -99
        MaxValue = 99
        Value = 0
        Enabled = False
        OnChange = seSetDay1Change
        OnEnter = seSetDay1Enter
        OnExit = seSetDay1Exit
      end
      object cboSetDay1: TComboBox
        Left = 244
        Top = 4
        Width = 44
        Height = 20
        Style = csDropDownList
        Items.Strings = (
          '周'
          '月')
        Enabled = False
        OnChange = cboSetDay1Change
        OnEnter = seSetDay1Enter
      end
      object cboSetDay2: TComboBox
        Left = 292
        Top = 4
        Width = 76
        Height = 20
        Style = csDropDownList
        Items.Strings = (
          '加/减'
          '第一天'
          '最后一天')
        Enabled = False
        OnChange = cboSetDay2Change
        OnEnter = seSetDay1Enter
      end
      object seSetDay2: TSpinEdit
        Left = 372
        Top = 4
        Width = 48
        Height = 22
        MaxLength = 4
        MinValue = -999
        MaxValue = 999
        Value = 0
        Enabled = False
        OnChange = seSetDay1Change
        OnEnter = seSetDay1Enter
      end
      object lblSetDays: TLabel
        Left = 424
        Top = 6
        Caption = '天'
      end
    end
    object pnSp: TPanel
      Left = 4
      Top = 42
      Width = 450
      Height = 56
      BevelOuter = bvNone
      Visible = False
      object spDate_B: TBitCheckBox
        Left = 4
        Top = 4
        Width = 110
        Height = 17
        Caption = '起始日期'
        OnClick = spDate_BClick
      end
      object lblSetRunB: TLabel
        Left = 118
        Top = 6
        Caption = '        =预定运行日'
      end
      object seSetDay_B1: TSpinEdit
        Left = 200
        Top = 4
        Width = 40
        Height = 22
        MaxLength = 3
        MinValue = -99
        MaxValue = 99
        Value = 0
        Enabled = False
        OnChange = seSetDay_B1Change
        OnEnter = seSetDay_B1Enter
        OnExit = seSetDay_B1Exit
      end
      object cboSetDay_B1: TComboBox
        Left = 244
        Top = 4
        Width = 44
        Height = 20
        Style = csDropDownList
        Items.Strings = (
          '周'
          '月')
        Enabled = False
        OnChange = seSetDay_B1Change
        OnEnter = seSetDay_B1Enter
      end
      object cboSetDay_B2: TComboBox
        Left = 292
        Top = 4
        Width = 76
        Height = 20
        Style = csDropDownList
        Items.Strings = (
          '加/减'
          '第一天'
          '最后一天')
        Enabled = False
        OnChange = cboSetDay_B2Change
        OnEnter = seSetDay_B1Enter
      end
      object seSetDay_B2: TSpinEdit
        Left = 372
        Top = 4
        Width = 48
        Height = 22
        MaxLength = 4
        MinValue = -999
        MaxValue = 999
        Value = 0
        Enabled = False
        OnChange = seSetDay_B1Change
        OnEnter = seSetDay_B1Enter
        OnExit = seSetDay_B1Exit
      end
      object lblSetDaysB: TLabel
        Left = 424
        Top = 6
        Caption = '天'
      end
      object spDate_E: TBitCheckBox
        Left = 4
        Top = 30
        Width = 110
        Height = 17
        Caption = '截止日期'
        OnClick = spDate_EClick
      end
      object lblSetRunE: TLabel
        Left = 118
        Top = 32
        Caption = '        =预定运行日'
      end
      object seSetDay_E1: TSpinEdit
        Left = 200
        Top = 30
        Width = 40
        Height = 22
        MaxLength = 3
        MinValue = -99
        MaxValue = 99
        Value = 0
        Enabled = False
        OnChange = seSetDay_B1Change
        OnEnter = seSetDay_B1Enter
        OnExit = seSetDay_B1Exit
      end
      object cboSetDay_E1: TComboBox
        Left = 244
        Top = 30
        Width = 44
        Height = 20
        Style = csDropDownList
        Items.Strings = (
          '周'
          '月')
        Enabled = False
        OnChange = seSetDay_B1Change
        OnEnter = seSetDay_B1Enter
      end
      object cboSetDay_E2: TComboBox
        Left = 292
        Top = 30
        Width = 76
        Height = 20
        Style = csDropDownList
        Items.Strings = (
          '加/减'
          '第一天'
          '最后一天')
        Enabled = False
        OnChange = cboSetDay_E2Change
        OnEnter = seSetDay_B1Enter
      end
      object seSetDay_E2: TSpinEdit
        Left = 372
        Top = 30
        Width = 48
        Height = 22
        MaxLength = 4
        MinValue = -999
        MaxValue = 999
        Value = 0
        Enabled = False
        OnChange = seSetDay_B1Change
        OnEnter = seSetDay_B1Enter
        OnExit = seSetDay_B1Exit
      end
      object lblSetDaysE: TLabel
        Left = 424
        Top = 32
        Caption = '天'
      end
    end
  end
  object btnOk: TButton
    Left = 300
    Top = 152
    Width = 75
    Height = 25
    Caption = '确定'
    TabOrder = 2
    OnClick = btnOkClick
  end
  object btnCancel: TButton
    Left = 384
    Top = 152
    Width = 75
    Height = 25
    Cancel = True
    Caption = '取消'
    ModalResult = 2
    TabOrder = 3
  end
end
