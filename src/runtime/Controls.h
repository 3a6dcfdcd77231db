#pragma once

#include "browser/BrowserWidget.h"
#include "runtime/FormTable.h"
#include "runtime/PropertyTarget.h"
#include "shared/ByteSet.h"

#include <QObject>
#include <QPoint>
#include <QSystemTrayIcon>
#include <QWidget>
#include <vector>

namespace melvaro {

// The top-level widget of a loaded window. Closing it unloads the window.
class WindowHost : public QWidget {
    Q_OBJECT
public:
    explicit WindowHost(const QString& name);

signals:
    void closing();
    void stateChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the window was put when it was last shown, until it is on the
    // screen.
    QPoint placed_;
    bool confirmPlace_ = false;
};

class BrowserControl : public browser::BrowserWidget, public PropertyTarget {
    Q_OBJECT
public:
    using browser::BrowserWidget::BrowserWidget;
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;
};

class TrayControl : public QSystemTrayIcon, public PropertyTarget {
    Q_OBJECT
public:
    TrayControl(const QString& toolTip, const ByteSet* icon, QObject* parent);
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;
};

class DialogControl : public QObject, public PropertyTarget {
    Q_OBJECT
public:
    DialogControl(const QString& filter, QObject* parent);
    QString fileName;
    QString filter; // "description|pattern|description|pattern|"
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;
};

class MenuItemControl : public QObject, public PropertyTarget {
    Q_OBJECT
public:
    MenuItemControl(const MenuItemDef& def, QObject* parent);
    QString caption;
    bool disabled;
    bool hidden;
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;
};

// A menu: its items in order (each also reachable by its caption).
class MenuControl : public QObject {
    Q_OBJECT
public:
    MenuControl(const QString& name, QObject* parent) : QObject(parent) { setObjectName(name); }
    std::vector<MenuItemControl*> items;
};

} // namespace melvaro
