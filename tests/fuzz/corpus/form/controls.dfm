object frmFuzz: TFuzzForm
  Left = 10
  Top = -5
  Caption = '报表 '#39'x'#39 + 'y'
  Font.Style = [fsBold, fsItalic]
  Color = clBtnFace
  OnShow = FormShow
  object pnlTop: TPanel
    Align = alTop
    Height = 41
    object btnOk: TButton
      Caption = 'OK'
      Tag = 2147483647
    end
  end
  object cboKind: TComboBox
    Items.Strings = (
      'a'
      #20013#25991)
  end
  object img: TImage
    Picture.Data = {
      0954426974
      6D6170}
  end
end
