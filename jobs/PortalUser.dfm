inherited frmPortalUser: TfrmPortalUser
  Width = 332
  Height = 292
  Caption = 'Portal 用户信息查询'
  OnCloseQuery = FormCloseQuery
  object grUser: TStringGrid
    Left = 6
    Top = 6
    Width = 314
    Height = 212
    ColCount = 2
    DefaultRowHeight = 18
    FixedCols = 0
    RowCount = 2
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRowSelect]
    TabOrder = 0
  end
  object BitBtn1: TBitBtn
    Left = 150
    Top = 228
    Width = 80
    Height = 25
    Caption = '确定'
    Default = True
    ModalResult = 1
    TabOrder = 1
  end
  object BitBtn2: TBitBtn
    Left = 240
    Top = 228
    Width = 80
    Height = 25
    Cancel = True
    Caption = '取消'
    ModalResult = 2
    TabOrder = 2
  end
end
