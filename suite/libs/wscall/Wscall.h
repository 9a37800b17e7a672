#pragma once
// Wscall.dll: calls a web service over HTTP and leaves its answer in a file. A plain C export,
// loaded by name.
//
// The four texts are zero-terminated bytes in the ANSI code page: the service's address (http or
// https), the method name, the request text (an XML document) and the path of the answer file.
// When the export returns, the answer file holds the service's whole answer in the ANSI code page,
// or, when the call failed, it has not been written; the reason is then in the log
// "Wscall.log" beside the answer file. Nothing is raised and nothing is shown.
#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) void WscallFx(const char* Address, const char* Method,
                                                     const char* Request, const char* AnswerFile);

#ifdef __cplusplus
}
#endif
