#include "runtime/skin/FrameParts.h"

#include "runtime/skin/SkinAccessible.h"
#include "runtime/skin/SkinStyle.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>

namespace melvaro::skin {

FrameTitle::FrameTitle(QWidget* frame) : QWidget(frame) {
    EnsureAccessibleFactory();
    setObjectName(QStringLiteral("标题栏"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QString FrameTitle::title() const {
    return title_;
}

void FrameTitle::setTitle(const QString& title) {
    if (title == title_) {
        return;
    }
    title_ = title;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

FrameButton::FrameButton(const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(name);
    setText(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus); // a click goes to the frame, never here
}

void FrameButton::paintEvent(QPaintEvent*) {
    if (hasFocus()) {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 3.0);
    }
}

void FrameButton::keyPressEvent(QKeyEvent* event) {
    if (isPressKey(*event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace melvaro::skin
