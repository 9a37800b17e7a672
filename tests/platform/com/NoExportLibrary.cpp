// A library that the registry names as a server but that lacks the factory export.
extern "C" int KrTestNotAFactory() {
    return 1;
}
