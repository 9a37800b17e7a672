inherited frmTestChild: TfrmTestChild
  Caption = '子窗口' +
    '-' + 'child'
  inherited pgMain: TPageControl
    inherited tsFirst: TTabSheet
      object chkActive: TCheckBox
        Left = 8
        Top = 70
        Width = 97
        Height = 17
        Caption = '有效(&A)'
        TabOrder = 2
        OnClick = chkActiveClick
        OnEnter = ControlEnter
        OnExit = ControlExit
      end
    end
  end
  inherited btnOk: TButton
    Caption = '执行(&G)'
  end
  object probeChild: TLoadProbe
    Mark = 'child'
  end
end
