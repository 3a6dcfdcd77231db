/*
 * Lets the user cut an area out of a grabbed picture of the screen. startSelection() hands the
 * grab to a separate selector, whose signals lead to takeArea() or cancel(); both close the
 * selector and bring this window back. The chosen area stays in area_ for saving and copying until
 * another selection replaces it, so cancelling a later attempt loses nothing.
 */
#include "payloads/snapshot2/SnapShot2Window.h"

#include "payloads/capture/LeaveScreen.h"
#include "payloads/capture/ScreenGrab.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace melvaro::payloads {

namespace {

const QSize kPreviewSize(420, 240);

} // namespace

SnapShot2Window::SnapShot2Window(QWidget* parent)
    : QWidget(parent), againButton_(new QPushButton(QStringLiteral("重新截图"), this)),
      saveButton_(new QPushButton(QStringLiteral("保存为PNG…"), this)),
      copyButton_(new QPushButton(QStringLiteral("复制到剪贴板"), this)),
      preview_(new QLabel(this)), status_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("SnapShot2 区域截图"));
    againButton_->setObjectName(QStringLiteral("againButton"));
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    preview_->setObjectName(QStringLiteral("preview"));
    status_->setObjectName(QStringLiteral("status"));
    preview_->setMinimumSize(kPreviewSize);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    // Enabled by takeArea(), once there is an area to save or copy.
    saveButton_->setEnabled(false);
    copyButton_->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(againButton_);
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    buttons->addWidget(copyButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview_, 1);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    connect(againButton_, &QPushButton::clicked, this, [this] {
        // This window must be gone before the grab, or it would appear in the frozen picture.
        hide();
        AfterLeavingScreen(this, [this] { startSelection(); });
    });
    connect(saveButton_, &QPushButton::clicked, this, &SnapShot2Window::save);
    connect(copyButton_, &QPushButton::clicked, this, &SnapShot2Window::copy);
}

void SnapShot2Window::startSelection() {
    // A selector still open from an earlier call is closed first, so that it is neither leaked nor
    // left in the new grab's place.
    closeSelector();
    ScreenShot shot = GrabPrimaryScreen();
    if (shot.image.isNull()) {
        status_->setText(QStringLiteral("无法获取屏幕画面。"));
        // The window may be hidden or never shown yet, so it has to appear here to report the
        // failure.
        show();
        return;
    }
    // The selector gets no parent here, so closeSelector() is what disposes of it.
    selector_ = new AreaSelector(std::move(shot));
    selector_->setWindowTitle(windowTitle());
    connect(selector_, &AreaSelector::areaChosen, this, &SnapShot2Window::takeArea);
    connect(selector_, &AreaSelector::cancelled, this, &SnapShot2Window::cancel);
    selector_->start();
}

void SnapShot2Window::takeArea(const QImage& area) {
    closeSelector();
    area_ = area;
    // An area that fits the preview is shown at its own size, never enlarged: 100 × 50 stays as it
    // is, while 840 × 240 exceeds 420 in width and shrinks to 420 × 120. area_ keeps the full size
    // either way.
    preview_->setPixmap(QPixmap::fromImage(
        area_.size().boundedTo(kPreviewSize) == area_.size()
            ? area_
            : area_.scaled(kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    status_->setText(QStringLiteral("已截取 %1 × %2").arg(area_.width()).arg(area_.height()));
    saveButton_->setEnabled(true);
    copyButton_->setEnabled(true);
    show();
    raise();
    activateWindow();
    emit areaTaken();
}

void SnapShot2Window::cancel() {
    closeSelector();
    // The hint replaces the preview only when there is no earlier area; otherwise that picture
    // stays visible and can still be saved.
    if (area_.isNull()) {
        preview_->setText(QStringLiteral("截图已取消，点击“重新截图”再试一次"));
    }
    status_->setText(QStringLiteral("已取消截图"));
    show();
    emit selectionCancelled();
}

void SnapShot2Window::closeSelector() {
    if (selector_ != nullptr) {
        selector_->hide();
        // This runs from the selector's own signals, so deleting it at once would destroy the
        // sender in mid-emit. Deletion waits for the event loop, and clearing the pointer now
        // makes a second call do nothing.
        selector_->deleteLater();
        selector_ = nullptr;
    }
}

void SnapShot2Window::save() {
    const QString path = chooser_(this, SuggestedShotPath());
    if (path.isEmpty()) {
        return;
    }
    QString error;
    const QString written = SaveAsPng(area_, path, &error);
    // An empty returned path means the save failed and error holds the reason.
    status_->setText(written.isEmpty()
                         ? QStringLiteral("保存失败：%1").arg(error)
                         : QStringLiteral("已保存到 %1").arg(QDir::toNativeSeparators(written)));
}

void SnapShot2Window::copy() {
    CopyToClipboard(area_);
    // The clipboard keeps the picture only while this program runs.
    status_->setText(QStringLiteral("已复制到剪贴板（粘贴前请勿关闭本窗口）"));
}

} // namespace melvaro::payloads
