object frmReportViewer: TfrmReportViewer
  Left = 0
  Top = 0
  Width = 760
  Height = 520
  Caption = '报表'
  Color = clBtnFace
  Font.Height = -13
  Font.Name = '宋体'
  Position = poScreenCenter
  OnClose = FormClose
  object lstPages: TListBox
    Left = 8
    Top = 8
    Width = 110
    Height = 430
    TabOrder = 0
    OnClick = lstPagesClick
  end
  object memPage: TMemo
    Left = 126
    Top = 8
    Width = 618
    Height = 430
    ReadOnly = True
    ScrollBars = ssBoth
    WordWrap = False
    TabOrder = 1
  end
  object lblFiles: TLabel
    Left = 8
    Top = 452
    Width = 400
    Height = 13
    Caption = ''
  end
  object btnOpenPdf: TButton
    Left = 560
    Top = 446
    Width = 90
    Height = 25
    Caption = '打开PDF'
    TabOrder = 2
    OnClick = btnOpenPdfClick
  end
  object btnClose: TButton
    Left = 656
    Top = 446
    Width = 88
    Height = 25
    Caption = '关闭'
    TabOrder = 3
    OnClick = btnCloseClick
  end
end
