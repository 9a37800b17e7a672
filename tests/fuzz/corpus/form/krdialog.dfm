object frmFuzz: TFuzzForm
  BorderStyle = bsDialog
  Caption = 'frmKRDialog'
  KeyPreview = True
  OnCreate = FormCreate
  OnKeyDown = FormKeyDown
  OnKeyPress = FormKeyPress
  OnShow = FormShow
end
