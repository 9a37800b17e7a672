#pragma once
// The animation control.
#include "platform/vcl/Controls.h"

KR_ENUM(TCommonAVI, aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile,
        aviRecycleFile, aviEmptyRecycle, aviDeleteFile)

// A small looping animation; the model keeps its state, the widget set plays it.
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
    // The frame shown while the animation is inactive.
    int StopFrame() const { return FStopFrame; }
    void SetStopFrame(int value);

private:
    TCommonAVI FCommonAVI = aviNone;
    bool FActive = false;
    AnsiString FFileName;
    int FRepetitions = 0;
    int FStopFrame = 0;
};
