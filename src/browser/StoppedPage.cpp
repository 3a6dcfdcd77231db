/*
 * Builds the panel that covers a web page whose process has gone, with a heading, a sentence
 * chosen by the reason and a reload button. The whole panel is set up in the constructor and shown
 * at once. The button's click is passed on as reloadRequested, so the reloading itself is left to
 * whoever connects to that signal.
 */
#include "browser/StoppedPage.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace melvaro::browser {

namespace {

QString detailOf(StoppedPage::Reason reason) {
    switch (reason) {
    case StoppedPage::Reason::OverMemoryBudget:
        return QStringLiteral("网页占用的内存过多，为保护系统已将其停止。");
    case StoppedPage::Reason::Unresponsive:
        return QStringLiteral("网页长时间没有响应，已将其停止。");
    case StoppedPage::Reason::Ended:
        // Leaves the switch for the general sentence below, which also serves a value outside the
        // enum.
        break;
    }
    return QStringLiteral("显示此网页的进程意外结束了。");
}

} // namespace

StoppedPage::StoppedPage(QWidget* browser, Reason reason) : PageOverlay(browser) {
    setObjectName(QStringLiteral("stoppedPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    setPalette(pal);

    auto* heading = new QLabel(QStringLiteral("此网页已停止运行"), this);
    heading->setObjectName(QStringLiteral("stoppedHeading"));
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    heading->setFont(big);
    auto* detail = new QLabel(detailOf(reason), this);
    detail->setObjectName(QStringLiteral("stoppedDetail"));
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignHCenter);
    auto* reload = new QPushButton(QStringLiteral("重新加载"), this);
    reload->setObjectName(QStringLiteral("stoppedReload"));
    reload->setMinimumWidth(96);
    connect(reload, &QPushButton::clicked, this, &StoppedPage::reloadRequested);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    // The stretches share the spare height 2 to 3: with 100 pixels over, 40 go above the text and
    // 60 below, so it sits slightly above the middle.
    column->addStretch(2);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(detail); // the full width, so the wrapped text is never cut
    column->addSpacing(16);
    column->addWidget(reload, 0, Qt::AlignHCenter);
    column->addStretch(3);
    raise();
    show();
}

} // namespace melvaro::browser
