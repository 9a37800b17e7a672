inherited frmRunningWinC: TfrmRunningWinC
  BorderStyle = bsNone
  Caption = '报表开启中，请稍候...'
  ClientWidth = 158
  ClientHeight = 51
  Color = clAqua
  Font.Color = clRed
  Font.Height = -13
  Font.Name = '宋体'
  Position = poOwnerFormCenter
  object Label1: TLabel
    Left = 8
    Top = 30
    Width = 144
    Height = 13
    Caption = '报表开启中，请稍候...'
    Font.Color = clRed
    Font.Height = -13
    Font.Name = '宋体'
    ParentFont = False
    Transparent = True
  end
  object Animate1: TAnimate
    Left = 71
    Top = 8
    Width = 16
    Height = 16
    Active = False
    CommonAVI = aviFindFile
    StopFrame = 8
  end
end
