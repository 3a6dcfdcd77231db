#pragma once

#include "shared/ByteSet.h"

#include <QDialog>
#include <QPixmap>

namespace melvaro::skin {

// A message box drawn in the skin's style: title bar, icon, text and one
// "确定" button (the only button set the program asks of it).
class SkinMessageBox : public QDialog {
    Q_OBJECT
public:
    SkinMessageBox(const QString& text, const QString& title, const ByteSet& icon,
                   QWidget* parent = nullptr);
    QString text() const { return text_; }
    QString title() const { return title_; }
    const QPixmap& icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString text_;
    QString title_;
    QPixmap icon_;
    QPoint dragOffset_;
};

} // namespace melvaro::skin
