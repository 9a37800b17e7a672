inherited frmBaseOpt: TfrmBaseOpt
  inherited pgOption: TExtPageControl
    inherited tsOption2: TTabSheet
      object grpGenTime: TGroupBox
        Left = 8
        Top = 41
        Width = 220
        Height = 115
        Caption = '生成时间'
        TabOrder = 1
        object rdoRealTime: TKrRadioButton
          Left = 5
          Top = 12
          Width = 120
          Height = 17
          Caption = '实时生成信息'
          Hint = '信息需要立即生成'
          OnClick = rdoQueueClick
        end
        object rdoQueue: TKrRadioButton
          Left = 5
          Top = 28
          Width = 120
          Height = 17
          Caption = '放入工作队列'
          Hint = '排入工作队列等候运行'
          Checked = True
          OnClick = rdoQueueClick
        end
        object rdoExceptTime: TKrRadioButton
          Left = 5
          Top = 43
          Width = 120
          Height = 17
          Caption = '在下列时间生成信息'
          Hint = '按设置时间生成报表'
          OnClick = rdoExceptTimeClick
        end
        object pnlTime: TPanel
          Left = 15
          Top = 60
          Width = 200
          Height = 50
          BevelOuter = bvNone
          Enabled = False
          object edDate: TMaskEdit
            Left = 1
            Top = 1
            Width = 85
            Height = 21
            Hint = '[F2]日期快手'
            TabOrder = 0
          end
          object btnDate: TF2Button
            Left = 88
            Top = 1
            Width = 21
            Height = 21
            Hint = '日期快手'
            Flat = True
            GlyphIndex = 9
            F2Control = edDate
            Gap = 2
          end
          object edHour: TSpinEdit
            Left = 1
            Top = 27
            Width = 34
            Height = 22
            MaxLength = 2
            MinValue = 0
            MaxValue = 23
            Value = 0
            Hint = '时间: 时'
            TabOrder = 1
          end
          object edMin: TSpinEdit
            Left = 64
            Top = 27
            Width = 34
            Height = 22
            MaxLength = 2
            MinValue = 0
            MaxValue = 59
            Value = 0
            Hint = '时间: 分'
            TabOrder = 2
          end
          object edSec: TSpinEdit
            Left = 130
            Top = 27
            Width = 34
            Height = 22
            MaxLength = 2
            MinValue = 0
            MaxValue = 59
            Value = 0
            Hint = '时间: 秒'
            TabOrder = 3
          end
          object lblHour: TLabel
            Left = 36
            Top = 32
            Caption = '时'
          end
          object lblMin: TLabel
            Left = 100
            Top = 32
            Caption = '分'
          end
          object lblSec: TLabel
            Left = 165
            Top = 32
            Caption = '秒'
          end
        end
      end
      object chkNotify: TBitCheckBox
        Left = 10
        Top = 162
        Width = 96
        Height = 17
        Caption = '完成后通知'
        TabOrder = 2
        OnClick = chkNotifyClick
      end
      object btnNotify: TF2Button
        Left = 108
        Top = 156
        Width = 21
        Height = 21
        Hint = '选择需要通知的用户'
        Flat = True
        Enabled = False
        GlyphIndex = 9
        OnClick = btnNotifyClick
      end
      object grpNotifyWay: TGroupBox
        Left = 236
        Top = 41
        Width = 100
        Height = 60
        Caption = '通知方式'
        Visible = False
        TabOrder = 3
        object chkShowMessage: TBitCheckBox
          Left = 8
          Top = 16
          Width = 90
          Height = 17
          Caption = '显示讯息'
        end
        object chkBBCall: TBitCheckBox
          Left = 8
          Top = 34
          Width = 90
          Height = 17
          Caption = 'B.B.CALL'
        end
      end
    end
    object tsPeriodOption: TTabSheet
      Caption = '周期性设置'
      TabVisible = False
      OnShow = tsPeriodOptionShow
      object lblRunTime: TLabel
        Left = 8
        Top = 12
        Caption = '运行时间'
      end
      object sePeriodHour: TSpinEdit
        Left = 64
        Top = 8
        Width = 36
        Height = 22
        MaxLength = 2
        MinValue = 0
        MaxValue = 23
        Value = 0
        OnExit = sePeriodHourExit
      end
      object lblPeriodHour: TLabel
        Left = 102
        Top = 12
        Caption = '时'
      end
      object sePeriodMin: TSpinEdit
        Left = 120
        Top = 8
        Width = 36
        Height = 22
        MaxLength = 2
        MinValue = 0
        MaxValue = 59
        Value = 0
        OnExit = sePeriodHourExit
      end
      object lblPeriodMin: TLabel
        Left = 158
        Top = 12
        Caption = '分'
      end
      object gbCycleStyle: TGroupBox
        Left = 8
        Top = 36
        Width = 500
        Height = 104
        Caption = '循环模式'
        object rdoEveryday: TKrRadioButton
          Left = 8
          Top = 18
          Width = 120
          Height = 17
          Caption = '每天'
          Checked = True
          OnClick = rdoEverydayClick
        end
        object rdoEveryWeek: TKrRadioButton
          Left = 8
          Top = 38
          Width = 120
          Height = 17
          Caption = '每周'
          OnClick = rdoEveryWeekClick
        end
        object rdoEveryMonth: TKrRadioButton
          Left = 8
          Top = 58
          Width = 120
          Height = 17
          Caption = '每月'
          OnClick = rdoEveryMonthClick
        end
        object rbEveryHour: TKrRadioButton
          Left = 8
          Top = 78
          Width = 120
          Height = 17
          Caption = '每小时'
          OnClick = rbEveryHourClick
        end
        object pnDay: TPanel
          Left = 103
          Top = 14
          Width = 300
          Height = 64
          BevelOuter = bvNone
          object lblDay1: TLabel
            Left = 4
            Top = 6
            Caption = '每'
          end
          object meDay: TKrSpinEdit
            Left = 24
            Top = 2
            Width = 48
            Height = 22
            MaxLength = 3
            MinValue = 1
            MaxValue = 999
            Value = 1
            OnExit = meDayExit
          end
          object lblDay2: TLabel
            Left = 76
            Top = 6
            Caption = '天'
          end
        end
        object pnWeek: TPanel
          Left = 103
          Top = 14
          Width = 300
          Height = 64
          BevelOuter = bvNone
          Visible = False
          object lblWeek1: TLabel
            Left = 4
            Top = 6
            Caption = ' 重复于每'
          end
          object meWeek: TSpinEdit
            Left = 70
            Top = 2
            Width = 40
            Height = 22
            MaxLength = 2
            MinValue = 1
            MaxValue = 99
            Value = 1
            OnExit = meDayExit
          end
          object lblWeek2: TLabel
            Left = 114
            Top = 6
            Caption = '周的'
          end
          object cboDayofWeek: TComboBox
            Left = 150
            Top = 2
            Width = 80
            Height = 20
            Style = csDropDownList
            Items.Strings = (
              '星期日'
              '星期一'
              '星期二'
              '星期三'
              '星期四'
              '星期五'
              '星期六')
          end
        end
        object pnMonth: TPanel
          Left = 103
          Top = 14
          Width = 300
          Height = 64
          BevelOuter = bvNone
          Visible = False
          object rdomonth_1: TKrRadioButton
            Left = 4
            Top = 4
            Width = 120
            Height = 17
            Caption = '每'
            Width = 30
            Checked = True
            OnClick = rdomonth_1Click
          end
          object meMonth_M1: TSpinEdit
            Left = 36
            Top = 2
            Width = 40
            Height = 22
            MaxLength = 2
            MinValue = 1
            MaxValue = 99
            Value = 1
            OnExit = meDayExit
          end
          object lblMonth1: TLabel
            Left = 80
            Top = 6
            Caption = '个月的'
          end
          object meMonth_D: TSpinEdit
            Left = 128
            Top = 2
            Width = 40
            Height = 22
            MaxLength = 2
            MinValue = 1
            MaxValue = 31
            Value = 1
            OnExit = meMonth_DExit
          end
          object lblMonth2: TLabel
            Left = 172
            Top = 6
            Caption = '日'
          end
          object rdomonth_2: TKrRadioButton
            Left = 4
            Top = 32
            Width = 120
            Height = 17
            Caption = '每'
            Width = 30
            OnClick = rdomonth_2Click
          end
          object meMonth_M2: TSpinEdit
            Left = 36
            Top = 30
            Width = 40
            Height = 22
            MaxLength = 2
            MinValue = 1
            MaxValue = 99
            Value = 1
            OnExit = meDayExit
          end
          object lblMonth3: TLabel
            Left = 80
            Top = 34
            Caption = '个月的'
          end
          object cbo1Month_M2: TComboBox
            Left = 128
            Top = 30
            Width = 64
            Height = 20
            Style = csDropDownList
            Items.Strings = (
              '第 1 个'
              '第 2 个'
              '第 3 个'
              '第 4 个'
              '最后')
          end
          object cbo2Month_M2: TComboBox
            Left = 196
            Top = 30
            Width = 80
            Height = 20
            Style = csDropDownList
            Items.Strings = (
              '星期日'
              '星期一'
              '星期二'
              '星期三'
              '星期四'
              '星期五'
              '星期六')
          end
        end
        object pnEveryHour: TPanel
          Left = 103
          Top = 70
          Width = 300
          Height = 30
          BevelOuter = bvNone
          Visible = False
          object lblHour1: TLabel
            Left = 4
            Top = 6
            Caption = '每隔'
          end
          object edEveryHour: TEdit
            Left = 36
            Top = 2
            Width = 56
            Height = 21
            MaxLength = 6
            Text = '1'
            OnExit = edEveryHourExit
            OnKeyPress = edEveryHourKeyPress
          end
          object lblHour2: TLabel
            Left = 96
            Top = 6
            Caption = '小时处理一次数据'
          end
        end
      end
      object gbCycleRang: TGroupBox
        Left = 8
        Top = 144
        Width = 500
        Height = 82
        Caption = '循环范围'
        object lblStartDate: TLabel
          Left = 8
          Top = 20
          Caption = '开始日期'
        end
        object meStartDate: TMaskEdit
          Left = 64
          Top = 16
          Width = 85
          Height = 21
        end
        object btnStartDate: TF2Button
          Left = 151
          Top = 16
          Width = 21
          Height = 21
          Flat = True
          GlyphIndex = 9
          F2Control = meStartDate
          Gap = 2
        end
        object rbCycleRang_1: TKrRadioButton
          Left = 200
          Top = 14
          Width = 120
          Height = 17
          Caption = '没有退出日期'
          Checked = True
          OnClick = rbCycleRang_1Click
        end
        object rbCycleRang_2: TKrRadioButton
          Left = 200
          Top = 34
          Width = 120
          Height = 17
          Caption = '在反复'
          Width = 60
          OnClick = rbCycleRang_2Click
        end
        object meCycleRang_2: TSpinEdit
          Left = 262
          Top = 32
          Width = 48
          Height = 22
          MaxLength = 3
          MinValue = 1
          MaxValue = 999
          Value = 1
          OnChange = meCycleRang_2Change
          OnExit = meDayExit
        end
        object lblCycleRang: TLabel
          Left = 314
          Top = 36
          Caption = '次后退出'
        end
        object rbCycleRang_3: TKrRadioButton
          Left = 200
          Top = 56
          Width = 120
          Height = 17
          Caption = '退出日期'
          Width = 76
          OnClick = rbCycleRang_3Click
        end
        object meEndDate: TMaskEdit
          Left = 278
          Top = 54
          Width = 85
          Height = 21
          OnChange = meEndDateChange
          OnExit = meEndDateExit
        end
        object btnEndDate: TF2Button
          Left = 365
          Top = 54
          Width = 21
          Height = 21
          Flat = True
          GlyphIndex = 9
          F2Control = meEndDate
          Gap = 2
        end
      end
      object gbDynamicFields: TGroupBox
        Left = 8
        Top = 230
        Width = 500
        Height = 104
        Caption = '变动字段'
        object lblCondition1: TLabel
          Left = 8
          Top = 20
          Caption = '   条件:'
        end
        object cbocondition: TComboBox
          Left = 64
          Top = 16
          Width = 200
          Height = 20
          Style = csDropDownList
          OnChange = cboconditionChange
        end
        object pnEdit: TPanel
          Left = 4
          Top = 42
          Width = 490
          Height = 28
          BevelOuter = bvNone
          object edChangeDate: TBitCheckBox
            Left = 4
            Top = 4
            Width = 110
            Height = 17
            Caption = '变动日期'
            OnClick = edChangeDateClick
          end
          object lblRun1: TLabel
            Left = 118
            Top = 6
            Caption = '=预定运行日'
          end
          object seDay1: TSpinEdit
            Left = 200
            Top = 4
            Width = 40
            Height = 22
            MaxLength = 3
            MinValue = -99
            MaxValue = 99
            Value = 0
            Enabled = False
            OnChange = seDay1Change
            OnEnter = seDay1Enter
            OnExit = seDay_B1Exit
          end
          object cboDay1: TComboBox
            Left = 244
            Top = 4
            Width = 44
            Height = 20
            Style = csDropDownList
            Items.Strings = (
              '周'
              '月')
            Enabled = False
            OnChange = seDay1Change
            OnEnter = seDay1Enter
          end
          object cboDay2: TComboBox
            Left = 292
            Top = 4
            Width = 76
            Height = 20
            Style = csDropDownList
            Items.Strings = (
              '加/减'
              '第一天'
              '最后一天')
            Enabled = False
            OnChange = cboDay2Change
            OnEnter = seDay1Enter
          end
          object seDay2: TSpinEdit
            Left = 372
            Top = 4
            Width = 48
            Height = 22
            MaxLength = 4
            MinValue = -999
            MaxValue = 999
            Value = 0
            Enabled = False
            OnChange = seDay1Change
            OnEnter = seDay1Enter
            OnExit = seDay_B1Exit
          end
          object lblDays1: TLabel
            Left = 424
            Top = 6
            Caption = '天'
          end
        end
        object pnSp: TPanel
          Left = 4
          Top = 42
          Width = 490
          Height = 56
          BevelOuter = bvNone
          Visible = False
          object spChangeDate_B: TBitCheckBox
            Left = 4
            Top = 4
            Width = 110
            Height = 17
            Caption = '变动起始日期'
            OnClick = spChangeDate_BClick
          end
          object lblRunB: TLabel
            Left = 118
            Top = 6
            Caption = '=预定运行日'
          end
          object seDay_B1: TSpinEdit
            Left = 200
            Top = 4
            Width = 40
            Height = 22
            MaxLength = 3
            MinValue = -99
            MaxValue = 99
            Value = 0
            Enabled = False
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
            OnExit = seDay_B1Exit
          end
          object cboDay_B1: TComboBox
            Left = 244
            Top = 4
            Width = 44
            Height = 20
            Style = csDropDownList
            Items.Strings = (
              '周'
              '月')
            Enabled = False
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
          end
          object cboDay_B2: TComboBox
            Left = 292
            Top = 4
            Width = 76
            Height = 20
            Style = csDropDownList
            Items.Strings = (
              '加/减'
              '第一天'
              '最后一天')
            Enabled = False
            OnChange = cboDay_B2Change
            OnEnter = seDay_B1Enter
          end
          object seDay_B2: TSpinEdit
            Left = 372
            Top = 4
            Width = 48
            Height = 22
            MaxLength = 4
            MinValue = -999
            MaxValue = 999
            Value = 0
            Enabled = False
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
            OnExit = seDay_B1Exit
          end
          object lblDaysB: TLabel
            Left = 424
            Top = 6
            Caption = '天'
          end
          object spChangeDate_E: TBitCheckBox
            Left = 4
            Top = 30
            Width = 110
            Height = 17
            Caption = '变动截止日期'
            OnClick = spChangeDate_EClick
          end
          object lblRunE: TLabel
            Left = 118
            Top = 32
            Caption = '=预定运行日'
          end
          object seDay_E1: TSpinEdit
            Left = 200
            Top = 30
            Width = 40
            Height = 22
            MaxLength = 3
            MinValue = -99
            MaxValue = 99
            Value = 0
            Enabled = False
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
            OnExit = seDay_B1Exit
          end
          object cboDay_E1: TComboBox
            Left = 244
            Top = 30
            Width = 44
            Height = 20
            Style = csDropDownList
            Items.Strings = (
              '周'
              '月')
            Enabled = False
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
          end
          object cboDay_E2: TComboBox
            Left = 292
            Top = 30
            Width = 76
            Height = 20
            Style = csDropDownList
            Items.Strings = (
              '加/减'
              '第一天'
              '最后一天')
            Enabled = False
            OnChange = cboDay_E2Change
            OnEnter = seDay_B1Enter
          end
          object seDay_E2: TSpinEdit
            Left = 372
            Top = 30
            Width = 48
            Height = 22
            MaxLength = 4
            MinValue = -999
            MaxValue = 999
            Value = 0
            Enabled = False
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
            OnExit = seDay_B1Exit
          end
          object lblDaysE: TLabel
            Left = 424
            Top = 32
            Caption = '天'
          end
        end
      end
    end
  end
  inherited Panel1: TPanel
    object btnPeriod: TSpeedButton
      Left = 8
      Top = 9
      Width = 75
      Height = 25
      Hint = '周期性工作设置'
      AllowAllUp = True
      GroupIndex = 1
      Caption = '周期性'
      OnClick = btnPeriodClick
    end
    object btnSpd: TSpeedButton
      Left = 407
      Top = 9
      Width = 12
      Height = 25
      Caption = '▼'
      OnClick = btnSpdClick
    end
  end
  object pmOKExit: TPopupMenu
    object miOKExit: TMenuItem
      Caption = '处理后直接退出作业(&C)'
      OnClick = miOKExitClick
    end
    object miOKNoExit: TMenuItem
      Caption = '处理后并不退出作业(&B)'
      OnClick = miOKNoExitClick
    end
  end
end
