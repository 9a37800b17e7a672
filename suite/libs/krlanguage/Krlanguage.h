#pragma once
// Krlanguage.dll: converts whole texts between Simplified Chinese in GB2312 (code page 936) and
// Traditional Chinese in Big5 (code page 950), by meaning (简体 <-> 簡體), not only by encoding.
//
// Buffer protocol: the caller owns every buffer; the library keeps no pointer after returning.
//   - The result is the size in bytes the converted text needs, its terminating zero included (1 for an
//     empty text), or -1 when Text is null, Size is negative, or the conversion tables cannot be loaded.
//   - The text is written to Buffer only when Size is at least that size; otherwise Buffer, when Size is
//     positive, receives an empty text, so a short buffer never holds a cut text.
//   - Pass Buffer = NULL and Size = 0 to ask for the size; a buffer of twice the input length plus 16 bytes
//     fits almost every text, so one call usually suffices.
// A converted character that the target code page lacks keeps its original form when the target has that;
// a character the target lacks in both forms, and an input byte sequence that cannot be read, become "?".
//
// The tables are OpenCC's Taiwan-standard configurations, loaded once per process on first use. The
// environment variable KRLANGUAGE_OPENCC_DIR names a folder holding them instead of OpenCC's own.
#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) int GBtoBIG5(const char* Text, char* Buffer, int Size);
__attribute__((visibility("default"))) int BIG5toGB(const char* Text, char* Buffer, int Size);

#ifdef __cplusplus
}
#endif
