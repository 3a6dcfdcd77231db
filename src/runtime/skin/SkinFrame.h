#pragma once

#include "runtime/PropertyTarget.h"
#include "shared/ByteSet.h"
#include "shared/MetafileRender.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace melvaro::skin {

class FrameButton;
class FrameTitle;

// The skinned window frame: covers the whole window, draws the background
// picture stretched over it less a one-pixel margin, and a title bar with the
// icon, the title and the minimize and close buttons. Dragging the title bar
// moves the window.
class SkinFrame : public QWidget, public PropertyTarget {
    Q_OBJECT
public:
    SkinFrame(const QString& title, const ByteSet* background, QWidget* parent);

    void setTitleIcon(const ByteSet& icon);
    void setMinimizable(bool minimizable);
    void setTitleShown(bool shown);
    QString title() const { return title_; }
    bool hasBackground() const { return !background_.isNull() || !backgroundBytes_.isEmpty(); }
    QRect minimizeButtonRect() const;
    QRect closeButtonRect() const;
    // The keyboard's and screen readers' way to the control buttons.
    QAbstractButton* minimizeButton() const;
    QAbstractButton* closeButton() const;

    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;

signals:
    void minimizeRequested();
    void closeRequested();
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Part { None, Title, Minimize, Close };
    Part partAt(const QPoint& pos) const;
    void decodeBackground();
    void paintTitleBar(QPainter& p);
    void paintControlButton(QPainter& p, const QRect& r, Part part);
    void placeTitleParts();

    QString title_;
    FrameTitle* titlePart_;
    FrameButton* minimizePart_;
    FrameButton* closePart_;
    QPixmap background_;
    ByteSet backgroundBytes_; // waiting to be decoded at the next paint
    // A metafile background being drawn by the sandboxed helper.
    std::unique_ptr<MetafileRender> metafileDrawing_;
    QPixmap titleIcon_;
    unsigned titleColour_ = 0;
    int pictureMode_ = 1;
    bool controlButtons_ = true;
    bool minimizable_ = true;
    bool titleShown_ = true;
    bool painted_ = false;
    Part hovered_ = Part::None;
    Part pressed_ = Part::None;
    QPoint dragOffset_;
    bool manualDrag_ = false;
};

} // namespace melvaro::skin
