object frmInputDay: TfrmInputDay
  Left = 0
  Top = 0
  Width = 300
  Height = 320
  BorderIcons = [biSystemMenu]
  Caption = '选择日期'
  Color = clBtnFace
  Font.Height = -13
  Font.Name = '宋体'
  KeyPreview = True
  Position = poScreenCenter
  OnKeyDown = FormKeyDown
  object btnPrevYear: TButton
    Left = 8
    Top = 8
    Width = 30
    Height = 23
    Caption = '<<'
    TabOrder = 0
    OnClick = btnPrevYearClick
  end
  object btnPrevMonth: TButton
    Left = 40
    Top = 8
    Width = 30
    Height = 23
    Caption = '<'
    TabOrder = 1
    OnClick = btnPrevMonthClick
  end
  object lblMonth: TLabel
    Left = 76
    Top = 12
    Width = 136
    Height = 13
    Alignment = taCenter
    AutoSize = False
    Caption = ''
  end
  object btnNextMonth: TButton
    Left = 218
    Top = 8
    Width = 30
    Height = 23
    Caption = '>'
    TabOrder = 2
    OnClick = btnNextMonthClick
  end
  object btnNextYear: TButton
    Left = 250
    Top = 8
    Width = 30
    Height = 23
    Caption = '>>'
    TabOrder = 3
    OnClick = btnNextYearClick
  end
  object pnlDays: TPanel
    Left = 8
    Top = 38
    Width = 272
    Height = 196
    BevelOuter = bvLowered
    TabOrder = 4
  end
  object lblDate: TLabel
    Left = 8
    Top = 244
    Width = 120
    Height = 13
    Caption = ''
  end
  object btnOk: TButton
    Left = 120
    Top = 260
    Width = 76
    Height = 25
    Caption = '确定(&O)'
    Default = True
    TabOrder = 5
    OnClick = btnOkClick
  end
  object btnCancel: TButton
    Left = 204
    Top = 260
    Width = 76
    Height = 25
    Caption = '取消(&C)'
    Cancel = True
    ModalResult = 2
    TabOrder = 6
  end
end
