object frmPhrase: TfrmPhrase
  Left = 0
  Top = 0
  Width = 360
  Height = 300
  BorderIcons = [biSystemMenu]
  Caption = '选择常用词组'
  Color = clBtnFace
  Font.Height = -13
  Font.Name = '宋体'
  KeyPreview = True
  Position = poScreenCenter
  OnKeyDown = FormKeyDown
  object lbPhrases: TListBox
    Left = 8
    Top = 8
    Width = 336
    Height = 214
    TabOrder = 0
    OnDblClick = lbPhrasesDblClick
  end
  object btnOk: TButton
    Left = 176
    Top = 232
    Width = 80
    Height = 25
    Caption = '确定(&O)'
    Default = True
    TabOrder = 1
    OnClick = btnOkClick
  end
  object btnCancel: TButton
    Left = 264
    Top = 232
    Width = 80
    Height = 25
    Caption = '取消(&C)'
    Cancel = True
    ModalResult = 2
    TabOrder = 2
  end
end
