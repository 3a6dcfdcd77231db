#pragma once

// The X display as the window manager sees it, through xdotool and xprop:
// which windows are shown, their state, and the stacking order.
#include "support/Processes.h"

#include <QDeadlineTimer>
#include <QList>
#include <QTest>

namespace melvaro::test {

struct WindowSearch {
    // xdotool walked the whole window tree and ended without an error. It
    // gives up on the X error it gets when a window vanishes during the walk
    // (a program makes and drops windows as it starts and ends): such a walk
    // says nothing about the window searched for.
    bool clean = false;
    QStringList windows; // ids in decimal, as xdotool prints them
};

// The shown windows whose title is exactly `title`: one walk of the tree.
inline WindowSearch searchWindows(const QString& title) {
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral("\\.[]{}()*+?^$|").contains(c)) {
            pattern += QLatin1Char('\\');
        }
        pattern += c;
    }
    pattern += QLatin1Char('$');
    const ProcessResult r = runProcess(QStringLiteral("xdotool"),
                                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), pattern},
                                       10000);
    WindowSearch search;
    search.windows = QString::fromUtf8(r.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // xdotool's status is 1 when nothing matched; any error leaves a message.
    search.clean = r.finished && r.exitStatus == QProcess::NormalExit && r.errors.isEmpty() &&
                   ((r.exitCode == 0 && !search.windows.isEmpty()) ||
                    (r.exitCode == 1 && search.windows.isEmpty()));
    return search;
}

// A clean search found a window with this title.
inline bool windowShown(const QString& title) {
    const WindowSearch s = searchWindows(title);
    return s.clean && !s.windows.isEmpty();
}

// A clean search found none: a search that failed is no proof of absence.
inline bool windowGone(const QString& title) {
    const WindowSearch s = searchWindows(title);
    return s.clean && s.windows.isEmpty();
}

// The first window with this title, searching again until one shows; empty
// when none did in time.
inline QString findWindow(const QString& title, int timeoutMs = 60000) {
    QString window;
    (void)QTest::qWaitFor(
        [&] {
            window = searchWindows(title).windows.value(0);
            return !window.isEmpty();
        },
        timeoutMs);
    return window;
}

// An X property of a window as xprop prints it; the window by xdotool's
// decimal id or by its native id (a widget's winId()).
inline QString xprop(const QString& window, const QString& property) {
    return runProcess(QStringLiteral("xprop"), {QStringLiteral("-id"), window, property}, 10000)
        .text();
}

// The window manager has iconified the window (a widget's winId()). Qt calls
// a window minimized as soon as it asks; a window shown again before the
// window manager has done the asking's work is iconified after it.
inline bool iconified(quintptr nativeWindow) {
    return xprop(QString::number(nativeWindow), QStringLiteral("WM_STATE"))
        .contains(QStringLiteral("Iconic"));
}
inline QString xprop(quintptr window, const QString& property) {
    return xprop(QString::number(window), property);
}

// The window manager keeps the window above the others.
inline bool keptAbove(quintptr window) {
    return xprop(window, QStringLiteral("_NET_WM_STATE"))
        .contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
}

// The window's place in the window manager's stacking order, bottom to top;
// -1 when it is not listed.
inline int stackingIndex(quintptr window) {
    const QString out =
        runProcess(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}, 10000)
            .text();
    const QStringList ids = out.section(QLatin1Char('#'), 1).split(QLatin1Char(','));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (ids[i].trimmed().toULongLong(nullptr, 16) == window) {
            return int(i);
        }
    }
    return -1;
}

// A click of the first button at a place of a window (xdotool's id), as the
// user would: the pointer moves there first.
inline bool clickAt(const QString& window, int x, int y) {
    return runProcess(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                       QString::number(x), QString::number(y), QStringLiteral("click"),
                       QStringLiteral("1")})
        .succeeded();
}

// Both are stacked, and `upper` above `lower`.
inline bool stackedAbove(quintptr upper, quintptr lower) {
    const int low = stackingIndex(lower);
    return low >= 0 && stackingIndex(upper) > low;
}

} // namespace melvaro::test
