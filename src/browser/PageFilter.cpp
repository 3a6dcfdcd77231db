#include "browser/PageFilter.h"

#include "browser/ContentFilter.h"
#include "browser/PageMenu.h"
#include "browser/PageOverlay.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace melvaro::browser {

namespace {

// Our page in place of a blocked main frame: what was refused and why, and
// the way back when there is one.
QWidget* makeBlockedPage(QWidget* over, const QString& host, QWebEnginePage* page) {
    auto* blocked = new PageOverlay(over);
    blocked->setObjectName(QStringLiteral("blockedPage"));
    blocked->setAutoFillBackground(true);
    QPalette pal = blocked->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    blocked->setPalette(pal);

    auto* heading = new QLabel(QStringLiteral("已阻止打开此网站"), blocked);
    heading->setObjectName(QStringLiteral("blockedHeading"));
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    heading->setFont(big);
    // An address with a host the program cannot read is refused unasked.
    const QString why =
        host.isEmpty()
            ? QStringLiteral("这个网址的主机名无法识别。为保护您的电脑，Melvaro音乐没有打开它。")
            : QStringLiteral("“%1”在恶意网站或广告名单中。为保护您的电脑，Melvaro音乐没有打开它。")
                  .arg(host);
    auto* detail = new QLabel(why, blocked);
    detail->setObjectName(QStringLiteral("blockedDetail"));
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignHCenter);
    detail->setTextFormat(Qt::PlainText);

    auto* column = new QVBoxLayout(blocked);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(2);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(detail);
    if (page->history()->canGoBack()) {
        auto* back = new QPushButton(QStringLiteral("返回上一页"), blocked);
        back->setObjectName(QStringLiteral("blockedBack"));
        back->setMinimumWidth(96);
        QObject::connect(back, &QPushButton::clicked, page,
                         [page] { page->triggerAction(QWebEnginePage::Back); });
        column->addSpacing(16);
        column->addWidget(back, 0, Qt::AlignHCenter);
    }
    column->addStretch(3);
    blocked->raise();
    blocked->show();
    return blocked;
}

} // namespace

PageFilter::PageFilter(QWebEngineView* view, ContentFilter* filter)
    : QObject(view), view_(view), filter_(filter) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &PageFilter::showMenu);
    // Bound to the page the view has at this moment, so the view needs its page before the filter
    // is attached.
    connect(view->page(), &QWebEnginePage::loadingChanged, this, &PageFilter::onLoadingChanged);
}

void PageFilter::showMenu(const QPoint& pos) {
    QMenu* menu = view_->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FitPageMenu(*menu, *view_);
    const QString host = view_->page()->url().host();
    if (filter_ != nullptr && !host.isEmpty()) {
        menu->addSeparator();
        QAction* blocking = menu->addAction(switchText());
        blocking->setObjectName(QStringLiteral("adBlockingSwitch"));
        blocking->setCheckable(true);
        blocking->setChecked(filter_->adsBlockedOn(host));
        // One step: the site's choice is kept and the page loads again under it.
        connect(blocking, &QAction::toggled, this, [this, host](bool on) {
            if (filter_ != nullptr) {
                filter_->setAdsBlockedOn(host, on);
            }
            view_->page()->triggerAction(QWebEnginePage::Reload);
        });
    }
    menu->popup(view_->mapToGlobal(pos));
}

void PageFilter::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        delete blockedPage_;
        return;
    }
    // Refused by us, not failed otherwise: Chromium's "blocked by client"
    // up to Qt 6.7; from 6.8 a blocked request fails as "access denied".
    constexpr int kBlockedByClient = -20;
    constexpr int kAccessDenied = -10;
    const int error = info.errorCode();
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus ||
        (error != kBlockedByClient && error != kAccessDenied) || filter_ == nullptr ||
        !filter_->blocksPage(info.url())) {
        return;
    }
    delete blockedPage_;
    QWidget* over = view_->parentWidget() != nullptr ? view_->parentWidget() : view_;
    blockedPage_ = makeBlockedPage(over, info.url().host(), view_->page());
}

} // namespace melvaro::browser
