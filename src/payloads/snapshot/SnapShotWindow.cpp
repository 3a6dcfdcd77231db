/*
 * Takes a picture of the primary screen with its own window out of the way. A click on the capture
 * button hides the window, waits for it to leave the screen, waits for the chosen delay and then
 * grabs, so control passes through callbacks on the event loop. The full-size picture is kept in
 * shot_, which saving and copying read; the preview holds a scaled copy.
 */
#include "payloads/snapshot/SnapShotWindow.h"

#include "payloads/capture/LeaveScreen.h"
#include "payloads/capture/ScreenGrab.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace melvaro::payloads {

namespace {

const QSize kPreviewSize(480, 270);

} // namespace

SnapShotWindow::SnapShotWindow(QWidget* parent)
    : QWidget(parent), delay_(new QSpinBox(this)),
      captureButton_(new QPushButton(QStringLiteral("截取全屏"), this)),
      saveButton_(new QPushButton(QStringLiteral("保存为PNG…"), this)),
      copyButton_(new QPushButton(QStringLiteral("复制到剪贴板"), this)),
      preview_(new QLabel(this)), status_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("SnapShot 全屏截图"));
    delay_->setObjectName(QStringLiteral("delay"));
    delay_->setRange(0, 10);
    delay_->setSuffix(QStringLiteral(" 秒"));
    captureButton_->setObjectName(QStringLiteral("captureButton"));
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    preview_->setObjectName(QStringLiteral("preview"));
    status_->setObjectName(QStringLiteral("status"));
    preview_->setMinimumSize(kPreviewSize);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    preview_->setText(QStringLiteral("点击“截取全屏”截取整个屏幕"));
    // Saving and copying need a picture, so both stay disabled until the first successful capture.
    saveButton_->setEnabled(false);
    copyButton_->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("延时："), this));
    top->addWidget(delay_);
    top->addStretch();
    top->addWidget(captureButton_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(saveButton_);
    bottom->addWidget(copyButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(preview_, 1);
    layout->addLayout(bottom);

    connect(captureButton_, &QPushButton::clicked, this, &SnapShotWindow::startCapture);
    connect(saveButton_, &QPushButton::clicked, this, &SnapShotWindow::save);
    connect(copyButton_, &QPushButton::clicked, this, &SnapShotWindow::copy);
}

void SnapShotWindow::startCapture() {
    // One capture runs at a time; capture() enables the button again.
    captureButton_->setEnabled(false);
    hide();
    AfterLeavingScreen(this, [this] {
        // The delay starts once the callback runs, not at the click, and a setting of 3 gives 3000
        // ms. With 0 the timer still goes through the event loop.
        QTimer::singleShot(delay_->value() * 1000, this, &SnapShotWindow::capture);
    });
}

void SnapShotWindow::capture() {
    const ScreenShot grabbed = GrabPrimaryScreen();
    // The window comes back before the result is checked, so a failed grab does not leave the
    // program without a visible window.
    show();
    raise();
    activateWindow();
    captureButton_->setEnabled(true);
    if (grabbed.image.isNull()) {
        showStatus(QStringLiteral("无法获取屏幕画面。"));
        // An earlier picture, if there is one, stays in place and can still be saved or copied.
        return;
    }
    shot_ = grabbed.image;
    // Fits the picture inside the label without distortion: 1920 × 1200 in a 480 × 270 label
    // becomes 432 × 270.
    preview_->setPixmap(QPixmap::fromImage(
        shot_.scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    saveButton_->setEnabled(true);
    copyButton_->setEnabled(true);
    showStatus(QStringLiteral("已截取 %1 × %2").arg(shot_.width()).arg(shot_.height()));
    emit shotTaken();
}

void SnapShotWindow::save() {
    const QString path = chooser_(this, SuggestedShotPath());
    // No path chosen: the status line keeps its text.
    if (path.isEmpty()) {
        return;
    }
    QString error;
    const QString written = SaveAsPng(shot_, path, &error);
    // An empty returned path is treated as failure, with the reason in error; otherwise the path
    // shown is the one returned, not the one asked for.
    showStatus(written.isEmpty()
                   ? QStringLiteral("保存失败：%1").arg(error)
                   : QStringLiteral("已保存到 %1").arg(QDir::toNativeSeparators(written)));
}

void SnapShotWindow::copy() {
    CopyToClipboard(shot_);
    // The clipboard keeps the picture only while this program runs.
    showStatus(QStringLiteral("已复制到剪贴板（粘贴前请勿关闭本窗口）"));
}

void SnapShotWindow::showStatus(const QString& text) {
    status_->setText(text);
}

} // namespace melvaro::payloads
