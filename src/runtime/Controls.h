#pragma once

#include "browser/BrowserWidget.h"
#include "runtime/FormTable.h"
#include "runtime/PropertyTarget.h"
#include "shared/ByteSet.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMenu;

namespace melvaro {

// The top-level widget of a loaded window. Closing it unloads the window.
class WindowHost : public QWidget {
    Q_OBJECT
public:
    explicit WindowHost(const QString& name);

    // Minimizes the window. Where the window system never reports a window
    // as minimized (a Wayland compositor), the window counts as minimized
    // from the request until it is shown or activated again.
    void minimize();
    bool minimizeUnreported() const { return minimizeUnreported_; }
    void clearUnreportedMinimize() { minimizeUnreported_ = false; }

    // The controls the Tab key stops at, in this order (the order the eye
    // reads the window: VisualTabOrder); hidden, disabled and unfocusable
    // ones are passed over as the key goes.
    void setTabStops(std::vector<QPointer<QWidget>> stops);
    const std::vector<QPointer<QWidget>>& tabStops() const { return tabStops_; }
    // F6: from the controls into the web page shown, and back to where the
    // focus was before.
    void switchWebFocus();
    // Gives the focus to the first stop (Qt's own choice would be the
    // first control made, the frame's minimize).
    void focusFirstStop();

signals:
    void closing();
    void stateChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::vector<QPointer<QWidget>> tabStops_;
    QPointer<QWidget> beforeWebPage_;
    // Where the window was put when it was last shown, until it is on the
    // screen.
    QPoint placed_;
    bool confirmPlace_ = false;
    bool minimizeUnreported_ = false;
};

// The controls' order for the Tab key: the order of reading, row by row
// (controls whose tops lie within half a row of the row's first are one
// row) and left to right, each container's controls in its place among its
// siblings. children lists each container's controls in form order; the
// window's own are under nullptr.
std::vector<QPointer<QWidget>>
VisualTabOrder(const std::map<QWidget*, std::vector<QWidget*>>& children);

// The window system reports a minimized window as such (X11 does; a Wayland
// compositor does not tell a client).
bool WindowSystemReportsMinimize();

class BrowserControl : public browser::BrowserWidget, public PropertyTarget {
    Q_OBJECT
public:
    using browser::BrowserWidget::BrowserWidget;
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;
};

// The notification area icon. Where Qt would show it through a
// StatusNotifierItem of its own (a host ran as the icon was made; from Qt
// 6.8 on, a watcher), Qt's icon stays hidden and the program's own item
// (tray/StatusItem) shows it: Qt's item drops what a host says with its
// calls, such as the place of the click that asks for the menu. Elsewhere
// Qt shows it through an XEmbed tray.
class TrayControl : public QSystemTrayIcon, public PropertyTarget {
    Q_OBJECT
public:
    TrayControl(const QString& toolTip, const ByteSet* icon, QObject* parent);
    ~TrayControl() override;
    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;

    // Whether the icon is to be shown (its property), whoever shows it.
    bool shown() const { return shown_; }
    // The program's own item alone shows the icon, never Qt's.
    bool throughOwnItem() const { return qtItemMenu_ != nullptr; }

signals:
    void shownChanged();

private:
    // The menu of Qt's StatusNotifierItem, which is never shown: kept so
    // that Qt's item never holds a menu that has gone.
    std::unique_ptr<QMenu> qtItemMenu_;
    bool shown_ = false;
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

signals:
    void changed();
};

// A menu: its items in order (each also reachable by its caption).
class MenuControl : public QObject {
    Q_OBJECT
public:
    MenuControl(const QString& name, QObject* parent) : QObject(parent) { setObjectName(name); }
    std::vector<MenuItemControl*> items;
};

} // namespace melvaro
