// A Krlanguage.dll that lacks the export BIG5toGB.
extern "C" __attribute__((visibility("default"))) int GBtoBIG5(const char*, char*, int) {
    return -1;
}
