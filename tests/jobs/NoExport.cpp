// A Wscall.dll of another kind: it exports something, but not WscallFx.
extern "C" __attribute__((visibility("default"))) int WscallVersion() {
    return 1;
}
