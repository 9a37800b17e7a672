object frmF2Lookup: TfrmF2Lookup
  Left = 0
  Top = 0
  Width = 560
  Height = 390
  BorderIcons = [biSystemMenu]
  Caption = '信息查询'
  Color = clBtnFace
  Font.Height = -13
  Font.Name = '宋体'
  KeyPreview = True
  Position = poScreenCenter
  OnKeyDown = FormKeyDown
  object lblSearch: TLabel
    Left = 8
    Top = 12
    Width = 70
    Height = 13
    Caption = '查询(&S):'
    FocusControl = edSearch
  end
  object lblCount: TLabel
    Left = 400
    Top = 12
    Width = 140
    Height = 13
    Caption = ''
  end
  object edSearch: TEdit
    Left = 80
    Top = 8
    Width = 300
    Height = 21
    TabOrder = 0
    OnChange = edSearchChange
  end
  object lvData: TListView
    Left = 8
    Top = 36
    Width = 536
    Height = 280
    HideSelection = False
    ReadOnly = True
    RowSelect = True
    GridLines = True
    TabOrder = 1
    ViewStyle = vsReport
    OnDblClick = lvDataDblClick
  end
  object btnOk: TButton
    Left = 372
    Top = 326
    Width = 80
    Height = 25
    Caption = '确定(&O)'
    Default = True
    TabOrder = 2
    OnClick = btnOkClick
  end
  object btnCancel: TButton
    Left = 464
    Top = 326
    Width = 80
    Height = 25
    Caption = '取消(&C)'
    Cancel = True
    ModalResult = 2
    TabOrder = 3
  end
end
