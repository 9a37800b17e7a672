object frmTestBase: TfrmTestBase
  Left = 10
  Top = 20
  Width = 400
  Height = 300
  Caption = '基本窗口'
  Color = clBtnFace
  Font.Charset = GB2312_CHARSET
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = '宋体'
  Font.Style = []
  KeyPreview = True
  OldCreateOrder = False
  Position = poScreenCenter
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  OnKeyDown = FormKeyDown
  OnKeyPress = FormKeyPress
  OnClose = FormClose
  PixelsPerInch = 96
  TextHeight = 13
  object pnlBottom: TPanel
    Left = 0
    Top = 230
    Width = 392
    Height = 43
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 1
    OnEnter = ControlEnter
    OnExit = ControlExit
    object btnOk: TButton
      Left = 220
      Top = 8
      Width = 75
      Height = 25
      Caption = '确定(&O)'
      TabOrder = 0
      OnClick = btnOkClick
      OnEnter = ControlEnter
      OnExit = ControlExit
    end
    object btnCancel: TButton
      Left = 304
      Top = 8
      Width = 75
      Height = 25
      Cancel = True
      Caption = '取消'
      ModalResult = 2
      TabOrder = 1
    end
  end
  object pgMain: TPageControl
    Left = 0
    Top = 0
    Width = 392
    Height = 230
    ActivePage = tsFirst
    Align = alClient
    TabOrder = 0
    OnChange = pgMainChange
    OnChanging = pgMainChanging
    OnEnter = ControlEnter
    OnExit = ControlExit
    object tsFirst: TTabSheet
      Caption = '基本选项'
      OnEnter = ControlEnter
      OnExit = ControlExit
      object lblName: TLabel
        Left = 8
        Top = 12
        Caption = '名称(&N)'
        FocusControl = edName
      end
      object edName: TEdit
        Left = 60
        Top = 8
        Width = 121
        Height = 21
        ImeName = 'Chinese (Simplified) - US Keyboard'
        MaxLength = 8
        TabOrder = 0
        Text = 'abc'#39'd'#20013
        OnEnter = ControlEnter
        OnExit = ControlExit
        OnKeyDown = edNameKeyDown
      end
      object edCode: TEdit
        Left = 60
        Top = 40
        Width = 121
        Height = 21
        TabOrder = 1
        OnEnter = ControlEnter
        OnExit = ControlExit
      end
    end
    object tsSecond: TTabSheet
      Caption = '系统选项'
      ImageIndex = 1
      OnShow = tsSecondShow
      object memNotes: TMemo
        Left = 8
        Top = 8
        Width = 200
        Height = 80
        Lines.Strings = (
          'line one'
          '第二行')
        TabOrder = 0
      end
    end
  end
  object probeBase: TLoadProbe
    Mark = 'base'
  end
end
