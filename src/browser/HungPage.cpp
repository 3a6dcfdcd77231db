/*
 * Builds the notice laid over a browser whose page has stopped answering, with one button to end
 * the page and one to wait. It takes no action itself: clicks are passed on as signals, and
 * BrowserWidget, which creates it on a hang verdict, stops the renderer or grants more time and
 * then deletes it.
 */
#include "browser/HungPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace melvaro::browser {

HungPage::HungPage(QWidget* browser) : PageOverlay(browser) {
    setObjectName(QStringLiteral("hungPage"));
    // A child widget paints no background by default; without this the hung page would show
    // through around the text.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    setPalette(pal);

    auto* heading = new QLabel(QStringLiteral("此网页没有响应"), this);
    heading->setObjectName(QStringLiteral("hungHeading"));
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    heading->setFont(big);
    auto* detail = new QLabel(
        QStringLiteral("此网页长时间没有响应。可以等待它恢复，也可以结束此网页，稍后重新加载。"),
        this);
    detail->setObjectName(QStringLiteral("hungDetail"));
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignHCenter);
    auto* end = new QPushButton(QStringLiteral("结束此网页"), this);
    end->setObjectName(QStringLiteral("hungEnd"));
    end->setMinimumWidth(96);
    auto* wait = new QPushButton(QStringLiteral("等待"), this);
    wait->setObjectName(QStringLiteral("hungWait"));
    wait->setMinimumWidth(96);
    connect(end, &QPushButton::clicked, this, &HungPage::endRequested);
    connect(wait, &QPushButton::clicked, this, &HungPage::waitRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(end);
    buttons->addSpacing(12);
    buttons->addWidget(wait);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    // Spare height is split 2 to 3, placing the text slightly above the middle: of 100 spare
    // pixels, 40 go above and 60 below.
    column->addStretch(2);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(detail);
    column->addSpacing(16);
    column->addLayout(buttons);
    column->addStretch(3);
    // A child added to a window already on screen stays hidden until shown, and raising puts it
    // above the engine view.
    raise();
    show();
}

} // namespace melvaro::browser
