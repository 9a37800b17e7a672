#pragma once
// A job window's result, as the controller hands it to the host (ResultCode).

enum TJobResultCode : int {
    jrNone = 0,      // nothing done
    jrSubmitted = 1, // a job was handed to the server
    jrCancelled = 2, // the user cancelled
};
