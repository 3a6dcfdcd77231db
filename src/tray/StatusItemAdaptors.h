#pragma once

// Internal to the tray target: the objects the program's own
// StatusNotifierItem exports, not for other layers.

#include "tray/StatusItemWire.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace melvaro::tray {

// Where the item and its menu are exported.
inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");
inline const QString kMenuPath = QStringLiteral("/MenuBar");

class StatusItem;

// The object a path exports: QtDBus gives a call's context to it, not to
// the adaptor whose slot answers.
class Exported : public QObject, public QDBusContext {
    Q_OBJECT
public:
    explicit Exported(QObject* parent) : QObject(parent) {}
};

class ItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ none)
    Q_PROPERTY(melvaro::tray::sni::IconPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(melvaro::tray::sni::IconPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(melvaro::tray::sni::IconPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(melvaro::tray::sni::ToolTip ToolTip READ toolTip)

public:
    ItemAdaptor(QObject* exported, StatusItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("melvaro"); }
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString none() const { return {}; }
    QDBusObjectPath menu() const { return QDBusObjectPath(kMenuPath); }
    bool itemIsMenu() const { return false; }
    sni::IconPixmaps iconPixmap() const;
    sni::IconPixmaps noPixmaps() const { return {}; }
    sni::ToolTip toolTip() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int, int) {}
    void ContextMenu(int x, int y);
    void Scroll(int, const QString&) {}

    // moc writes these signals' definitions with parameter names of its own.
    // NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    // NOLINTEND(readability-inconsistent-declaration-parameter-name)

private:
    StatusItem* item_;
};

class MenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    MenuAdaptor(Exported* exported, StatusItem* item);

    uint version() const { return 3; }
    QString textDirection() const {
        return QGuiApplication::isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   melvaro::tray::sni::LayoutItem& layout);
    melvaro::tray::sni::ItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                              const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const melvaro::tray::sni::MenuEvents& events);
    bool AboutToShow(int) { return false; }
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

    // NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
signals:
    void ItemsPropertiesUpdated(const melvaro::tray::sni::ItemPropertiesList& updatedProps,
                                const melvaro::tray::sni::RemovedPropertiesList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);
    // NOLINTEND(readability-inconsistent-declaration-parameter-name)

private:
    void unknownId(int id);

    StatusItem* item_;
};

} // namespace melvaro::tray
