// Runs the program's start-up and its end on signals, for tst_process: loads
// the address it is given on the Music page with the browser profile in the
// folder it is given ("-": the program's own), says "loaded" once the page
// has, then opens what it is asked to and says "open" once it is up:
//   box      a message box
//   picture  the picture dialog (自定义图片背景)
//   import   the editor's import dialog (导入TXT文本)
//   skinned  the skinned about box
//   page     whatever the page opens itself (alert, confirm, prompt); the
//            Music page is shown so that the page may ask
//   leave    after a click in the page (its title turns "clicked"), the page
//            is sent to <address>/../again: its beforeunload question
//   chooser  the file chooser of the page's file input, opened by a click
//   update   an update check against the address's host: its offer box
//   handover the offer box over a page's own dialog (the page asks itself)
// and ends as the program does when a signal asks it to, when a line
// "退出" on its standard input chooses the tray menu's exit item, or when a
// line "是" accepts the offer box (the update's hand-over).
#include "app/Application.h"
#include "app/EndSignals.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserWidget.h"
#include "browser/ProcessSetup.h"
#include "desktop/DesktopIdentity.h"
#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"
#include "support/OfflineSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

using melvaro::Runtime;
using melvaro::shell::kMainWindow;
namespace mw = melvaro::shell::mw;

melvaro::browser::BrowserWidget* musicPage(Runtime& rt) {
    return qobject_cast<melvaro::browser::BrowserWidget*>(rt.Control(kMainWindow, mw::MusicPage));
}

void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

QMessageBox* shownBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

bool pageAsks(Runtime& rt) {
    auto* page = qobject_cast<melvaro::browser::BrowserPage*>(musicPage(rt)->view()->page());
    return page != nullptr && page->openDialog() != nullptr;
}

// Whether what was asked for is up now.
bool isOpen(Runtime& rt, const QString& thing) {
    if (thing == QLatin1String("page") || thing == QLatin1String("leave")) {
        return pageAsks(rt);
    }
    if (thing == QLatin1String("update")) {
        return shownBox() != nullptr;
    }
    if (thing == QLatin1String("handover")) {
        return pageAsks(rt) && shownBox() != nullptr;
    }
    return QApplication::activeModalWidget() != nullptr;
}

// The offer box's "是", clicked as the user does.
void acceptOffer() {
    QMessageBox* box = shownBox();
    if (box == nullptr) {
        return;
    }
    for (QAbstractButton* button : box->buttons()) {
        if (button->property("melvaroAnswer").toInt() == melvaro::box::AnswerYes) {
            say("accepted");
            button->click();
        }
    }
}

// Says "open" once it is; watched from the loop the thing runs, if any.
void sayWhenOpen(Runtime& rt, const QString& thing) {
    auto* poll = new QTimer(&rt);
    QObject::connect(poll, &QTimer::timeout, &rt, [&rt, thing, poll] {
        if (rt.IsLoaded(kMainWindow) && isOpen(rt, thing)) {
            say("open");
            poll->deleteLater();
        }
    });
    poll->start(20);
}

void open(Runtime& rt, const QString& thing, const QUrl& address) {
    sayWhenOpen(rt, thing);
    if (thing == QLatin1String("box")) {
        say("box");
        rt.ShowMessageBox(QStringLiteral("等待回答"));
    } else if (thing == QLatin1String("picture")) {
        rt.Dispatch(kMainWindow, mw::CustomSkinButton, melvaro::event::Click);
    } else if (thing == QLatin1String("import")) {
        rt.Dispatch(kMainWindow, mw::ImportButton, melvaro::event::Click);
    } else if (thing == QLatin1String("skinned")) {
        rt.Dispatch(kMainWindow, mw::TrayAboutItem, melvaro::event::Click);
    } else if (thing == QLatin1String("update") || thing == QLatin1String("handover")) {
        rt.Dispatch(kMainWindow, mw::UpdateButton, melvaro::event::Click);
    } else if (thing == QLatin1String("leave")) {
        QWebEnginePage* page = musicPage(rt)->view()->page();
        QObject::connect(page, &QWebEnginePage::titleChanged, &rt,
                         [&rt, address](const QString& title) {
                             if (title == QLatin1String("clicked")) {
                                 musicPage(rt)->navigate(address.resolved(QUrl("again")));
                             }
                         });
        say("click");
    } else if (thing == QLatin1String("chooser")) {
        say("click");
    }
}

} // namespace

int main(int argc, char* argv[]) {
    melvaro::browser::PrepareWebEngineProcess();
    QApplication qapp(argc, argv);
    melvaro::app::EndSignals endSignals;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: signal_probe <profile folder> <address> [thing]\n");
        return 2;
    }
    QApplication::setApplicationName(melvaro::desktop::kApplicationName);
    const QString storage =
        qstrcmp(argv[1], "-") == 0 ? QString() : QString::fromLocal8Bit(argv[1]);
    const QUrl address(QString::fromLocal8Bit(argv[2]));
    const QString thing = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();

    const QString updateHost =
        thing == QLatin1String("update") || thing == QLatin1String("handover")
            ? address.host() + QLatin1Char(':') + QString::number(address.port())
            : QStringLiteral("127.0.0.1:9");
    melvaro::app::Application app(melvaro::test::offlineSettings(updateHost), storage);
    Runtime& rt = app.runtime();
    rt.SetFatalErrorHandler([](const QString& message, std::optional<int>) {
        std::fprintf(stderr, "fatal runtime error: %s\n", qUtf8Printable(message));
    });
    QObject::connect(&endSignals, &melvaro::app::EndSignals::endRequested, &rt, [&app](int sig) {
        std::printf("signal %d\n", sig);
        std::fflush(stdout);
        app.End();
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &rt, [&rt, &input] {
        char line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        const QString command = QString::fromUtf8(line, int(n)).trimmed();
        if (command == QStringLiteral("退出") && rt.IsLoaded(kMainWindow)) {
            say("exit item");
            rt.Dispatch(kMainWindow, mw::TrayExitItem, melvaro::event::Click);
        } else if (command == QStringLiteral("是")) {
            acceptOffer();
        }
    });
    QTimer::singleShot(0, &rt, [&rt, address, thing] {
        melvaro::browser::BrowserWidget* browser = musicPage(rt);
        browser->materialize();
        if (thing == QLatin1String("page") || thing == QLatin1String("leave") ||
            thing == QLatin1String("chooser") || thing == QLatin1String("handover")) {
            rt.Dispatch(kMainWindow, mw::MusicButton, melvaro::event::Click);
        }
        auto opened = std::make_shared<bool>(false);
        QObject::connect(browser->view()->page(), &QWebEnginePage::loadFinished, &rt,
                         [&rt, address, thing, opened](bool ok) {
                             if (*opened) {
                                 return;
                             }
                             *opened = true;
                             say(ok ? "loaded" : "load failed");
                             if (ok && !thing.isEmpty() && thing != QLatin1String("page")) {
                                 QTimer::singleShot(
                                     0, &rt, [&rt, thing, address] { open(rt, thing, address); });
                             } else if (ok && thing == QLatin1String("page")) {
                                 sayWhenOpen(rt, thing);
                             }
                         });
        browser->navigate(address);
    });
    const int code = app.Run();
    std::printf("loop ended %d\n", code);
    std::fflush(stdout);
    return code;
}
