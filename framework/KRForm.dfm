object KRForm: TKRForm
  Left = 0
  Top = 0
  Width = 400
  Height = 191
  Caption = 'KRForm'
  Color = clBtnFace
  Font.Height = -13
  Font.Name = '宋体'
  KeyPreview = True
  OldCreateOrder = False
  Position = poScreenCenter
  Scaled = False
  ShowHint = True
  OnCreate = FormCreate
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object KrConverter: TCodeConverter
    DesignType = dtClient
  end
  object LangController: TKrLangController
    Active = False
  end
end
