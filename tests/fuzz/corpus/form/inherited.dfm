inherited frmFuzz: TFuzzForm
  Width = 12.5
  inline x: TFrame
  end
end
