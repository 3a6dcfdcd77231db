#pragma once

#include "runtime/PropertyTarget.h"
#include "shared/ByteSet.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

namespace melvaro::skin {

// Push button; with an icon it is the navigation bar's button (icon drawn at
// 32x32 left of the caption).
class SkinButton : public QAbstractButton, public PropertyTarget {
    Q_OBJECT
public:
    explicit SkinButton(const QString& caption, const ByteSet* icon, QWidget* parent);
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap icon_;
    bool hovered_ = false;
};

class SkinLabel : public QWidget, public PropertyTarget {
    Q_OBJECT
public:
    explicit SkinLabel(const QString& caption, QWidget* parent);
    QString text() const { return caption_; }
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

// Check box (exclusive = false) or radio button (exclusive = true: the radios
// that share a container form one group).
class SkinToggle : public QAbstractButton, public PropertyTarget {
    Q_OBJECT
public:
    SkinToggle(const QString& caption, bool radio, QWidget* parent);
    bool isRadio() const { return radio_; }
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void selectNeighbour(int step);

    bool radio_;
    bool hovered_ = false;
};

// Group box used as a page or a frame: a glass panel with an optional caption
// and 32x32 icon. An empty caption and no icon give a bare container.
class SkinGroup : public QWidget, public PropertyTarget {
    Q_OBJECT
public:
    SkinGroup(const QString& caption, const ByteSet* icon, QWidget* parent);
    QString caption() const { return caption_; }
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QPixmap icon_;
};

} // namespace melvaro::skin
