#include "runtime/skin/SkinAccessible.h"

#include "runtime/skin/FrameParts.h"
#include "runtime/skin/SkinControls.h"

#include <QAccessibleWidget>

namespace melvaro::skin {

namespace {

// A painted widget whose name is a text it shows (unless the form names it).
class NamedAccessible : public QAccessibleWidget {
public:
    NamedAccessible(QWidget* widget, QAccessible::Role role, QString (*shown)(const QWidget*))
        : QAccessibleWidget(widget, role), shown_(shown) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return shown_(widget());
        }
        return QAccessibleWidget::text(t);
    }

private:
    QString (*shown_)(const QWidget*);
};

class ToggleAccessible : public QAccessibleWidget {
public:
    explicit ToggleAccessible(SkinToggle* toggle)
        : QAccessibleWidget(toggle,
                            toggle->isRadio() ? QAccessible::RadioButton : QAccessible::CheckBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return toggle()->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = toggle()->isChecked();
        s.pressed = toggle()->isDown();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (!toggle()->isEnabled()) {
            return;
        }
        if (action == toggleAction() || action == pressAction()) {
            toggle()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    SkinToggle* toggle() const { return static_cast<SkinToggle*>(widget()); }
};

QAccessibleInterface* skinFactory(const QString& key, QObject* object) {
    // Asked of every object, some being made or going (the web view's items
    // as the focus moves): nothing of the object is touched before the key,
    // the name of its class, says it is one of ours.
    const auto is = [&key](const QMetaObject& type) {
        return key == QLatin1String(type.className());
    };
    if (object == nullptr ||
        !(is(SkinLabel::staticMetaObject) || is(SkinGroup::staticMetaObject) ||
          is(FrameTitle::staticMetaObject) || is(SkinToggle::staticMetaObject))) {
        return nullptr;
    }
    if (auto* label = qobject_cast<SkinLabel*>(object)) {
        return new NamedAccessible(label, QAccessible::StaticText, [](const QWidget* w) {
            return static_cast<const SkinLabel*>(w)->text();
        });
    }
    if (auto* group = qobject_cast<SkinGroup*>(object)) {
        return new NamedAccessible(group, QAccessible::Grouping, [](const QWidget* w) {
            return static_cast<const SkinGroup*>(w)->caption();
        });
    }
    if (auto* title = qobject_cast<FrameTitle*>(object)) {
        return new NamedAccessible(title, QAccessible::Heading, [](const QWidget* w) {
            return static_cast<const FrameTitle*>(w)->title();
        });
    }
    if (auto* toggle = qobject_cast<SkinToggle*>(object)) {
        return new ToggleAccessible(toggle);
    }
    return nullptr;
}

} // namespace

void EnsureAccessibleFactory() {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&skinFactory);
        return true;
    }();
}

} // namespace melvaro::skin
