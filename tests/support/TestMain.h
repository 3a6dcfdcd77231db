#pragma once

#include "browser/ProcessSetup.h"

#include <QApplication>
#include <QTest>

// QTEST_MAIN for suites that may start the web engine: the process facts the
// program sets before its QApplication, then the suite.
#define MELVARO_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char* argv[]) {                                                             \
        melvaro::browser::PrepareWebEngineProcess();                                               \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
