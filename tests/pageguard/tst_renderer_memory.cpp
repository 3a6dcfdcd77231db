// How the guard tells a process's state and the web engine's helpers it
// started from any other process.
#include "pageguard/RendererMemory.h"

#include <QTest>
#include <unistd.h>

using namespace melvaro::pageguard;

class RendererMemoryTest : public QObject {
    Q_OBJECT

private slots:
    void ownProcess() {
        QCOMPARE(ProcessState(::getpid()).value_or(0), 'R'); // this thread, asking
        QVERIFY(!ProcessState(0).has_value());
        QVERIFY(!IsOwnWebEngineProcess(::getpid())); // not a helper
        QVERIFY(!IsOwnWebEngineProcess(1));          // not ours
    }

    void webEngineCommandLine_data() {
        QTest::addColumn<QByteArray>("cmdline");
        QTest::addColumn<bool>("helper");
        using namespace Qt::Literals::StringLiterals;
        QTest::newRow("renderer") << "/usr/lib/qt6/libexec/QtWebEngineProcess\0--type=renderer\0"
                                     "--lang=zh\0"_ba
                                  << true;
        QTest::newRow("rewritten")
            << "/usr/lib/qt6/libexec/QtWebEngineProcess --type=renderer --lang=zh\0"_ba << true;
        QTest::newRow("other program") << "/usr/bin/bash\0--type=renderer\0"_ba << false;
        QTest::newRow("helper named in an argument")
            << "/usr/bin/sh\0-c\0/usr/lib/qt6/libexec/QtWebEngineProcess"_ba << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void webEngineCommandLine() {
        QFETCH(QByteArray, cmdline);
        QFETCH(bool, helper);
        QCOMPARE(IsWebEngineCommandLine(cmdline), helper);
    }
};

QTEST_GUILESS_MAIN(RendererMemoryTest)
#include "tst_renderer_memory.moc"
