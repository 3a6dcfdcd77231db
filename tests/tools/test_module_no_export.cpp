// A module without the capture export.
extern "C" __attribute__((visibility("default"))) int SomethingElse(int value) {
    return value + 1;
}
