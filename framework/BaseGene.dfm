inherited frmBaseGene: TfrmBaseGene
  Width = 509
  Height = 355
  ActiveControl = pgOption
  BorderIcons = [biMaximize]
  Caption = 'frmBaseGene'
  Font.Height = -13
  Font.Name = '宋体'
  KeyPreview = True
  Position = poScreenCenter
  OnClose = FormClose
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  OnResize = FormResize
  OnShow = FormShow
  object pnlCondition: TPanel
    Left = 0
    Top = 0
    Width = 151
    Height = 285
    Align = alLeft
    BevelOuter = bvNone
    TabOrder = 0
    object lblCondition: TLabel
      Left = 0
      Top = 0
      Width = 151
      Height = 13
      Align = alTop
      Caption = ' 条件方案'
    end
  end
  object pgOption: TExtPageControl
    Left = 151
    Top = 0
    Width = 350
    Height = 285
    ActivePage = tsOption1
    Align = alClient
    Hint = '请输入选项条件'
    TabOrder = 1
    object tsOption1: TTabSheet
      Caption = '基本选项'
    end
    object tsOption2: TTabSheet
      Caption = '系统选项'
      object edPrintDate: TMaskEdit
        Left = 60
        Top = 8
        Width = 85
        Height = 21
        Hint = '[F2]日期快手'
        TabOrder = 0
      end
      object lblToday: TDBLabel
        Left = 8
        Top = 12
        Caption = '制表日期'
        FocusControl = edPrintDate
        Gap = 4
        Pos = psLeft
      end
      object btnPrintDate: TF2Button
        Left = 147
        Top = 8
        Width = 21
        Height = 21
        Hint = '日期快手'
        Flat = True
        GlyphIndex = 9
        F2Control = edPrintDate
        Gap = 2
      end
    end
  end
  object Panel1: TPanel
    Left = 0
    Top = 285
    Width = 501
    Height = 43
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 2
    object btnOk: TBitBtn
      Left = 332
      Top = 9
      Width = 75
      Height = 25
      Caption = '确定'
      Hint = '确定'
      TabOrder = 0
    end
    object btnCancel: TBitBtn
      Left = 416
      Top = 9
      Width = 75
      Height = 25
      Cancel = True
      Caption = '取消'
      Hint = '取消'
      ModalResult = 2
      TabOrder = 1
      OnClick = btnCancelClick
    end
  end
end
