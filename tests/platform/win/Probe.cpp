// Tells the tests which copy of the library was loaded.
extern "C" int KrProbeOrigin() {
    return KR_PROBE_ORIGIN;
}
