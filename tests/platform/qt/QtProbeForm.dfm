object frmQtProbe: TfrmQtProbe
  Left = 40
  Top = 40
  Width = 360
  Height = 220
  BorderIcons = [biSystemMenu, biMinimize]
  Caption = '报表条件'
  Color = clBtnFace
  Font.Charset = 134
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = '宋体'
  Font.Style = []
  KeyPreview = True
  OnKeyDown = FormKeyDown
  OnKeyPress = FormKeyPress
  object lblName: TLabel
    Left = 8
    Top = 12
    Caption = '方案名称'
  end
  object edName: TEdit
    Left = 80
    Top = 8
    Width = 160
    Height = 21
    TabOrder = 0
    OnChange = edNameChange
  end
  object edCode: TEdit
    Left = 80
    Top = 40
    Width = 160
    Height = 21
    Hint = '单据代号|长说明'
    ShowHint = True
    TabOrder = 1
    OnExit = edCodeExit
  end
  object chkAll: TCheckBox
    Left = 80
    Top = 72
    Width = 160
    Height = 17
    Caption = '全部单据(&A)'
    TabOrder = 2
  end
  object btnOk: TButton
    Left = 80
    Top = 150
    Width = 75
    Height = 25
    Caption = '确定'
    TabOrder = 3
    OnClick = btnOkClick
  end
  object btnCancel: TButton
    Left = 170
    Top = 150
    Width = 75
    Height = 25
    Cancel = True
    Caption = '取消'
    ModalResult = 2
    TabOrder = 4
  end
end
