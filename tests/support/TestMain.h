#pragma once

#include "browser/ProcessSetup.h"

#include <QApplication>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace melvaro::test {

// Sanitizer builds: the leak check runs when main ends, before the system
// libraries' destructors. Left to the exit, it runs as ASan's runtime is
// finalized, and the loader orders that after libGLX's destructor in some
// suites (by what they loaded): that destructor unloads Mesa, whose function
// name strings then look leaked, with no frame left to name them by.
inline void CheckLeaksNow() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

} // namespace melvaro::test

// QTEST_MAIN for suites that may start the web engine: the process facts the
// program sets before its QApplication, then the suite; everything the suite
// made is gone before the leak check.
#define MELVARO_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char* argv[]) {                                                             \
        melvaro::browser::PrepareWebEngineProcess();                                               \
        int status = 0;                                                                            \
        {                                                                                          \
            QApplication app(argc, argv);                                                          \
            TestClass test;                                                                        \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            status = QTest::qExec(&test, argc, argv);                                              \
        }                                                                                          \
        melvaro::test::CheckLeaksNow();                                                            \
        return status;                                                                             \
    }
