#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace melvaro::skin {

// The frame draws its title bar and answers the mouse there itself; these
// stand where it draws the title (a heading to a screen reader) and the
// control buttons, so that the
// keyboard reaches the buttons and a screen reader finds all three. The
// mouse passes through them to the frame.
class FrameTitle : public QWidget {
    Q_OBJECT
public:
    explicit FrameTitle(QWidget* frame);
    QString title() const;
    void setTitle(const QString& title);

private:
    QString title_;
};

// Minimize or close: takes the focus, shows it, and is pressed by Space,
// Enter or a screen reader's press.
class FrameButton : public QAbstractButton {
    Q_OBJECT
public:
    FrameButton(const QString& name, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace melvaro::skin
