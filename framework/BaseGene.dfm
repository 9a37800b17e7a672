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
  OnKeyDown = FormKeyDown
  OnKeyPress = FormKeyPress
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
      Height = 21
      Align = alTop
      AutoSize = False
      Caption = ' 条件方案'
      Layout = tlCenter
    end
    object ToolBar1: TToolBar
      Left = 0
      Top = 21
      Width = 151
      Height = 26
      ButtonHeight = 24
      ButtonWidth = 25
      EdgeBorders = []
      Flat = True
      Images = ImageList1
      TabOrder = 0
      object btnInsert: TToolButton
        OnClick = btnInsertClick
        Caption = '保存(&S)'
        Hint = '保存'
        ImageIndex = 1
      end
      object btnOpen: TToolButton
        OnClick = btnOpenClick
        Caption = '开启(&O)'
        Hint = '开启'
        ImageIndex = 2
      end
      object btnDelete: TToolButton
        OnClick = btnDeleteClick
        Caption = '删除(&D)'
        Hint = '删除'
        ImageIndex = 3
      end
      object ToolButton1: TToolButton
        OnClick = ToolButton1Click
        Caption = 'ViewIcon'
        DropdownMenu = mnList
        ImageIndex = 4
        Style = tbsDropDown
      end
    end
    object lstCondition: TListView
      OnEdited = lstConditionEdited
      OnDblClick = btnOpenClick
      Left = 0
      Top = 47
      Width = 151
      Height = 238
      Align = alClient
      ColumnClick = False
      IconOptions.AutoArrange = True
      LargeImages = ImageList2
      SmallImages = ImageList1
      PopupMenu = muOperation
      SortType = stText
      TabOrder = 1
    end
  end
  object Splitter1: TSplitter
    Left = 151
    Top = 0
    Width = 3
    Height = 285
  end
  object pgOption: TExtPageControl
    Left = 154
    Top = 0
    Width = 347
    Height = 285
    ActivePage = tsOption1
    Align = alClient
    Hint = '请输入选项条件'
    TabOrder = 1
    OnChange = pgOptionChange
    OnChanging = pgOptionChanging
    object tsOption1: TTabSheet
      Caption = '基本选项'
    end
    object tsOption2: TTabSheet
      Caption = '系统选项'
      OnShow = tsOption2Show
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
      OnClick = btnOkClick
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
  object MainMidas: TSocketConnection
    SupportCallbacks = False
  end
  object ObjBroker: TSimpleObjectBroker
  end
  object ClientDataSet1: TClientDataSet
    ProviderName = 'pvdConSave'
    RemoteServer = MainMidas
  end
  object muOperation: TPopupMenu
    Images = ImageList1
    object miOpen: TMenuItem
      OnClick = btnOpenClick
      Caption = '开启(&O)'
      ImageIndex = 2
    end
    object miDelete: TMenuItem
      OnClick = btnDeleteClick
      Caption = '删除(&D)'
      ImageIndex = 3
    end
  end
  object mnList: TPopupMenu
    object miViewIcon: TMenuItem
      OnClick = ViewIconExecute
      Caption = '大型图标(&G)'
      Checked = True
      GroupIndex = 1
      RadioItem = True
    end
    object miViewSmallIcon: TMenuItem
      OnClick = ViewSmallIconExecute
      Caption = '小型图标(&M)'
      GroupIndex = 1
      RadioItem = True
    end
    object miViewList: TMenuItem
      OnClick = ViewListExecute
      Caption = '清单(&L)'
      GroupIndex = 1
      RadioItem = True
    end
    object miViewReport: TMenuItem
      OnClick = ViewReportExecute
      Caption = '详细信息(&D)'
      GroupIndex = 1
      RadioItem = True
    end
  end
  object ImageList1: TImageList
    Height = 18
    Width = 18
  end
  object ImageList2: TImageList
    Height = 24
    Width = 24
  end
end
