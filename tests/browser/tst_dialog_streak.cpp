// A page's dialogs in a row: blocking offered, then kept until it navigates.
#include "browser/DialogStreak.h"

#include <QTest>

using namespace melvaro::browser;

class DialogStreakTest : public QObject {
    Q_OBJECT

private slots:
    void dialogStreak() {
        DialogStreak streak;
        for (int shown = 0; shown < DialogStreak::kShownBeforeOffer; ++shown) {
            QVERIFY(!streak.offersBlocking());
            streak.dialogShown();
        }
        QVERIFY(streak.offersBlocking()); // the fourth
        QVERIFY(!streak.blocked());
        streak.block();
        QVERIFY(streak.blocked());
        streak.reset(); // navigated
        QVERIFY(!streak.blocked());
        QVERIFY(!streak.offersBlocking());
    }
};

QTEST_GUILESS_MAIN(DialogStreakTest)
#include "tst_dialog_streak.moc"
