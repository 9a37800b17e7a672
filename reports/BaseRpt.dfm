inherited frmBaseRpt: TfrmBaseRpt
  OnCreate = FormCreate
  OnShow = FormShow
  inherited pgOption: TExtPageControl
    inherited tsOption2: TTabSheet
      object cboDateType: TComboBox
        Left = 280
        Top = 5
        Width = 140
        Height = 21
        Style = csDropDownList
        Items.Strings = (
          '公历 YYYYMMDD'
          '公历 MMDDYYYY'
          '公历 DDMMYYYY'
          '民国年 YYMMDD'
          '民国年 YYYMMDD')
      end
      object lblDateType: TDBLabel
        Left = 224
        Top = 9
        Caption = '日期类型'
        FocusControl = cboDateType
        Gap = 4
        Pos = psLeft
      end
      object grpGenType: TGroupBox
        Left = 242
        Top = 31
        Width = 146
        Height = 62
        Hint = '信息生成的类型'
        Caption = '报表生成选项'
        object chkView: TBitCheckBox
          Left = 8
          Top = 13
          Width = 130
          Height = 15
          Hint = '生成报表档'
          Caption = '生成报表'
          State = cbChecked
          OnClick = chkViewClick
        end
        object chkHTML: TBitCheckBox
          Left = 8
          Top = 28
          Width = 130
          Height = 15
          Hint = '直接生成HTML'
          Caption = '可供网页浏览'
          OnClick = chkViewClick
        end
        object chkDirectPrint: TBitCheckBox
          Left = 8
          Top = 43
          Width = 130
          Height = 15
          Caption = '直接打印'
          Enabled = False
          OnClick = chkViewClick
        end
      end
      object grpNote: TGroupBox
        Left = 8
        Top = 152
        Width = 420
        Height = 99
        Caption = '页脚'
        object edNoteID: TEdit
          Left = 53
          Top = 12
          Width = 65
          Height = 21
          Hint = '[F2]页脚信息查询'
          MaxLength = 6
          OnEnter = edNoteIDEnter
          OnExit = edNoteIDExit
        end
        object btnNote: TF2Button
          Left = 120
          Top = 12
          Width = 21
          Height = 21
          Hint = '页脚信息查询'
          Flat = True
          GlyphIndex = 81
          F2Control = edNoteID
          Gap = 2
        end
        object edNote1: TEdit
          Left = 53
          Top = 34
          Width = 365
          Height = 21
          MaxLength = 255
        end
        object edNote2: TEdit
          Left = 53
          Top = 54
          Width = 365
          Height = 21
          MaxLength = 255
        end
        object edNote3: TEdit
          Left = 53
          Top = 74
          Width = 365
          Height = 21
          MaxLength = 255
        end
        object chkNoteEPPrint: TBitCheckBox
          Left = 148
          Top = 15
          Width = 261
          Height = 17
          Caption = '每页打印页脚'
        end
        object lblNoteID: TDBLabel
          Left = 8
          Top = 16
          Caption = '编号'
          FocusControl = edNoteID
          Gap = 4
          Pos = psLeft
        end
        object lblNote1: TDBLabel
          Left = 8
          Top = 16
          Caption = '页脚一'
          FocusControl = edNote1
          Gap = 4
          Pos = psLeft
        end
        object lblNote2: TDBLabel
          Left = 8
          Top = 16
          Caption = '页脚二'
          FocusControl = edNote2
          Gap = 4
          Pos = psLeft
        end
        object lblNote3: TDBLabel
          Left = 8
          Top = 16
          Caption = '页脚三'
          FocusControl = edNote3
          Gap = 4
          Pos = psLeft
        end
      end
      object grpSignIn: TGroupBox
        Left = 8
        Top = 256
        Width = 420
        Height = 99
        Caption = '签核'
        object edSignInID: TEdit
          Left = 53
          Top = 12
          Width = 65
          Height = 21
          Hint = '[F2]签核信息查询'
          MaxLength = 6
          OnEnter = edNoteIDEnter
          OnExit = edSignInIDExit
        end
        object btnSignIn: TF2Button
          Left = 120
          Top = 12
          Width = 21
          Height = 21
          Hint = '签核信息查询'
          Flat = True
          GlyphIndex = 81
          F2Control = edSignInID
          Gap = 2
        end
        object edSignIn1: TEdit
          Left = 53
          Top = 34
          Width = 365
          Height = 21
          MaxLength = 255
        end
        object edSignIn2: TEdit
          Left = 53
          Top = 54
          Width = 365
          Height = 21
          MaxLength = 255
        end
        object edSignIn3: TEdit
          Left = 53
          Top = 74
          Width = 365
          Height = 21
          MaxLength = 255
        end
        object chkSignInEPPrint: TBitCheckBox
          Left = 148
          Top = 16
          Width = 261
          Height = 17
          Caption = '每页打印签核'
        end
        object lblSignInID: TDBLabel
          Left = 8
          Top = 16
          Caption = '编号'
          FocusControl = edSignInID
          Gap = 4
          Pos = psLeft
        end
        object lblSignIn1: TDBLabel
          Left = 8
          Top = 16
          Caption = '签核一'
          FocusControl = edSignIn1
          Gap = 4
          Pos = psLeft
        end
        object lblSignIn2: TDBLabel
          Left = 8
          Top = 16
          Caption = '签核二'
          FocusControl = edSignIn2
          Gap = 4
          Pos = psLeft
        end
        object lblSignIn3: TDBLabel
          Left = 8
          Top = 16
          Caption = '签核三'
          FocusControl = edSignIn3
          Gap = 4
          Pos = psLeft
        end
      end
    end
  end
  inherited Panel1: TPanel
    inherited btnOk: TBitBtn
      Caption = '后台处理'
      Hint = '后台处理'
    end
    inherited btnPeriod: TSpeedButton
      OnClick = btnPeriodClick
    end
    object btnWebDesign: TBitBtn
      Left = 98
      Top = 9
      Width = 75
      Height = 25
      Caption = 'web报表'
      Hint = 'web报表'
      OnClick = btnWebDesignClick
    end
    object btnQuery: TBitBtn
      Left = 176
      Top = 9
      Width = 75
      Height = 25
      Caption = '直接查询'
      Hint = '直接查询'
      Font.Height = -13
      Font.Name = '宋体'
      ParentFont = False
      OnClick = btnQueryClick
    end
    object btnDesign: TBitBtn
      Left = 254
      Top = 9
      Width = 75
      Height = 25
      Caption = '设计报表'
      Hint = '设计报表'
      OnClick = btnDesignClick
    end
  end
end
