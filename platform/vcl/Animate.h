#pragma once
// The animation control.
#include "platform/vcl/Controls.h"

KR_ENUM(TCommonAVI, aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile,
        aviRecycleFile, aviEmptyRecycle, aviDeleteFile)

// A small looping animation; only its state is kept (nothing is played).
class TAnimate : public TWinControl {
    KR_CLASS(TAnimate, TWinControl)
public:
    explicit TAnimate(TComponent* owner);
    TCommonAVI CommonAVI() const { return FCommonAVI; }
    void SetCommonAVI(TCommonAVI value);
    bool Active() const { return FActive; }
    void SetActive(bool value);
    const AnsiString& FileName() const { return FFileName; }
    void SetFileName(const AnsiString& value) { FFileName = value; }
    int Repetitions() const { return FRepetitions; }
    void SetRepetitions(int value) { FRepetitions = value; }

private:
    TCommonAVI FCommonAVI = aviNone;
    bool FActive = false;
    AnsiString FFileName;
    int FRepetitions = 0;
};
