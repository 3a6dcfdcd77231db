// A stand-in for the capture module: counts its calls.
namespace {
int calls = 0;
}

extern "C" __attribute__((visibility("default"))) int CameraSubArea(int) {
    return ++calls;
}

extern "C" __attribute__((visibility("default"))) int TestModuleCalls() {
    return calls;
}
