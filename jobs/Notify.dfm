inherited frmNotify: TfrmNotify
  Width = 520
  Height = 260
  BorderStyle = bsDialog
  Caption = '被通知人'
  OnKeyDown = FormKeyDown
  object grReceive: TStringAlignGrid
    Left = 4
    Top = 4
    Width = 504
    Height = 180
    ColCount = 8
    DefaultRowHeight = 18
    FixedCols = 0
    RowCount = 2
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goEditing, goAlwaysShowEditor]
    TabOrder = 0
    OnKeyDown = grReceiveKeyDown
    OnShowHintCell = grReceiveShowHintCell
    OnEditButtonClick = grReceiveEditButtonClick
  end
  object BitBtn1: TBitBtn
    Left = 336
    Top = 194
    Width = 80
    Height = 25
    Caption = '确定'
    Default = True
    TabOrder = 1
    OnClick = BitBtn1Click
  end
  object BitBtn2: TBitBtn
    Left = 428
    Top = 194
    Width = 80
    Height = 25
    Cancel = True
    Caption = '取消'
    ModalResult = 2
    TabOrder = 2
  end
  object lblHint: TLabel
    Left = 8
    Top = 200
    Caption = '[F2]系统用户开窗'
    Visible = False
  end
  object cboTypes: TComboBox
    Left = 120
    Top = 196
    Width = 100
    Visible = False
    Items.Strings = (
      '1.系统用户'
      '5.Portal用户')
  end
end
