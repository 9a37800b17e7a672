inherited frmMerx52: TfrmMerx52
  Caption = 'frmMerx52'
  OnCreate = FormCreate
  inherited pgOption: TExtPageControl
    ActivePage = tsOption1
    inherited tsOption1: TTabSheet
      object sp01: TSelectPanel
        Left = 23
        Top = 25
        Width = 165
        Height = 101
        Caption = '选择单别'
        Style = sp_UserChoice
        UserChoice = True
        ValueType = vt_String
        HintWord = '区间选择'
        BeginWords.Strings = (
          '起'
          '起')
        FinalWords.Strings = (
          '止'
          '止')
        DateSign = '/'
        GlyphIndex = 8
        CanOpenWin = True
        ColumnsAutoSize = True
        ShowColumnHeader = False
        HideSelection = False
        UseDiscard = False
        UseVertical = False
        OtherWidth = 217
        OtherHeight = 64
        ChildHints.Strings = (
          '用户自定输入方式'
          '[F2]单据性质信息查询'
          '单据性质信息查询'
          '[F2]单据性质信息查询'
          '单据性质信息查询'
          '[F2]单据性质信息查询'
          '单据性质信息查询'
          '多选-删除一笔信息'
          '多选-删除己选信息')
      end
    end
  end
end
