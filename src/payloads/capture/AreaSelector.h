#pragma once

#include "payloads/capture/ScreenGrab.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace melvaro::payloads {

// A frameless window over the whole screen showing a frozen picture of it,
// dimmed except for the rectangle the user drags. Releasing the mouse over a
// rectangle of at least one pixel emits areaChosen with that part of the
// picture; Esc or the right button emits cancelled.
class AreaSelector : public QWidget {
    Q_OBJECT
public:
    explicit AreaSelector(ScreenShot shot, QWidget* parent = nullptr);

    // Covers the screen the picture was taken of and takes the keyboard.
    void start();
    QRect selection() const { return selection_; }

signals:
    void areaChosen(const QImage& area);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage cropped(const QRect& logical) const;
    void finish();

    ScreenShot shot_;
    QPoint anchor_;
    QRect selection_;
    bool dragging_ = false;
    bool finished_ = false;
};

} // namespace melvaro::payloads
