#include "runtime/ControlFactory.h"

#include "runtime/Controls.h"
#include "runtime/PropertyIndex.h"
#include "runtime/Runtime.h"
#include "runtime/skin/SkinControls.h"
#include "runtime/skin/SkinEdit.h"
#include "runtime/skin/SkinFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

namespace melvaro {

namespace {

// The standard units: the platform's own look, for windows shown inside
// system dialogs.
class PlainCheck : public QCheckBox, public PropertyTarget {
public:
    using QCheckBox::QCheckBox;
    // The result tells whether the index belongs to this control; an unknown index returns false
    // and changes nothing.
    bool writeProperty(int index, const QVariant& value) override {
        switch (index) {
        case prop::PlainCheck::Caption:
            setText(value.toString());
            return true;
        case prop::PlainCheck::Checked:
            setChecked(value.toBool());
            return true;
        default:
            return false;
        }
    }
    // An empty optional means an unknown index, so an empty caption or an unchecked box still
    // comes back as a value.
    std::optional<QVariant> readProperty(int index) const override {
        switch (index) {
        case prop::PlainCheck::Caption:
            return text();
        case prop::PlainCheck::Checked:
            return isChecked();
        default:
            return std::nullopt;
        }
    }
};

class PlainLabel : public QLabel, public PropertyTarget {
public:
    using QLabel::QLabel;
    bool writeProperty(int index, const QVariant& value) override {
        if (index != prop::PlainLabel::Caption) {
            return false;
        }
        setText(value.toString());
        return true;
    }
    std::optional<QVariant> readProperty(int index) const override {
        if (index == prop::PlainLabel::Caption) {
            return text();
        }
        return std::nullopt;
    }
};

// The caption property maps to the group box's title, since QGroupBox has no text of its own.
class PlainGroup : public QGroupBox, public PropertyTarget {
public:
    using QGroupBox::QGroupBox;
    bool writeProperty(int index, const QVariant& value) override {
        if (index != prop::PlainGroup::Caption) {
            return false;
        }
        setTitle(value.toString());
        return true;
    }
    std::optional<QVariant> readProperty(int index) const override {
        if (index == prop::PlainGroup::Caption) {
            return title();
        }
        return std::nullopt;
    }
};

// Qt emits clicked for user clicks but not for setChecked, so writing the Checked property never
// dispatches a click.
void dispatchOnClick(QAbstractButton* button, ControlContext& c, const ControlDef& def) {
    // The lambda captures the runtime's address and the two names rather than the context, which
    // serves only while the window is built. With the runtime as receiver, the connection ends
    // when it is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, &c.runtime,
                     [rt = &c.runtime, win = c.form.name, name = def.name] {
                         rt->Dispatch(win, name, event::Click);
                     });
}

// The frame is a child of the host and covers the whole form from its corner, so the row's own
// place and size are not used. Its close request goes through QWidget::close and so reaches the
// host's closeEvent, which announces the closing.
QWidget* buildFrame(const ControlDef& def, ControlContext& c) {
    auto* frame = new skin::SkinFrame(def.caption, def.picture, c.host);
    frame->setMinimizable(c.form.minimizable);
    frame->setTitleShown((def.initial & init::TitleHidden) == 0);
    if (def.titleIcon != nullptr) {
        frame->setTitleIcon(*def.titleIcon);
    }
    frame->setGeometry(0, 0, c.form.size.width(), c.form.size.height());
    QObject::connect(frame, &skin::SkinFrame::minimizeRequested, c.host, &WindowHost::minimize);
    QObject::connect(frame, &skin::SkinFrame::closeRequested, c.host, &QWidget::close);
    return frame;
}

QWidget* buildButton(const ControlDef& def, ControlContext& c) {
    auto* button = new skin::SkinButton(def.caption, def.picture, c.parent);
    dispatchOnClick(button, c, def);
    return button;
}

QWidget* buildToggle(const ControlDef& def, ControlContext& c) {
    const bool radio = def.kind == ControlKind::Radio;
    auto* toggle = new skin::SkinToggle(def.caption, radio, c.parent);
    toggle->setChecked((def.initial & init::Checked) != 0);
    if (radio) {
        // The radios of one container form one group, and only those: Qt's
        // auto-exclusive buttons would also take in nested ones.
        QButtonGroup*& group = c.radioGroups[c.parent];
        // Looking up a new container inserts a null pointer, and group refers to that map slot, so
        // the group made here is found by the container's next radio. The container owns it as its
        // Qt parent.
        if (group == nullptr) {
            group = new QButtonGroup(c.parent);
            group->setExclusive(true);
        }
        group->addButton(toggle);
    }
    dispatchOnClick(toggle, c, def);
    return toggle;
}

QWidget* buildPlainCheck(const ControlDef& def, ControlContext& c) {
    auto* check = new PlainCheck(def.caption, c.parent);
    check->setChecked((def.initial & init::Checked) != 0);
    dispatchOnClick(check, c, def);
    return check;
}

QWidget* buildPlainLabel(const ControlDef& def, ControlContext& c) {
    auto* label = new PlainLabel(def.caption, c.parent);
    label->setTextFormat(Qt::PlainText); // captions are file facts, never markup
    return label;
}

QWidget* buildEdit(const ControlDef& def, ControlContext& c) {
    auto* edit = new skin::SkinEdit(def.caption, (def.initial & init::MultiLine) != 0, c.parent);
    // Dispatch's result is returned to the edit, so the event handler's answer reaches the control
    // that reported the key.
    edit->setKeyHook(
        [rt = &c.runtime, win = c.form.name, name = def.name](int key, int down, bool repeat) {
            return rt->Dispatch(win, name, event::Key, EventArgs{key, down, repeat, {}});
        });
    return edit;
}

// An empty caption loads nothing and leaves the fallback in extra unused. Otherwise the fallback
// is set before navigating, so it is in place when the load starts.
QWidget* buildBrowser(const ControlDef& def, ControlContext& c) {
    auto* browser = new BrowserControl(c.engine, c.parent);
    if (!def.caption.isEmpty()) {
        const QUrl address(def.caption);
        if (!def.extra.isEmpty()) {
            browser->setOfflineFallback(address, QUrl(def.extra));
        }
        browser->navigate(address);
    }
    return browser;
}

QObject* buildTray(const ControlDef& def, ControlContext& c) {
    auto* tray = new TrayControl(def.caption, def.picture, c.host);
    // Queued: a click reported by a D-Bus call is answered after the call has
    // returned, so the host is not held while a handler runs a popup or a box.
    QObject::connect(
        tray, &QSystemTrayIcon::activated, tray,
        [rt = &c.runtime, win = c.form.name,
         name = def.name](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                rt->Dispatch(win, name, event::Click);
            } else if (reason == QSystemTrayIcon::DoubleClick) {
                rt->Dispatch(win, name, event::DoubleClick);
            } else if (reason == QSystemTrayIcon::Context) {
                // Only an XEmbed icon clicks here (TrayControl): the
                // program's own popup.
                rt->Dispatch(win, name, event::RightClick);
            }
        },
        Qt::QueuedConnection);
    if ((def.initial & init::Hidden) == 0) {
        tray->writeProperty(prop::Tray::Shown, true);
    }
    return tray;
}

// Returns null for Tray and Dialog, which BuildControl takes out beforehand. The caller uses the
// result unchecked, so a new kind needs a case here or an early return there.
QWidget* buildWidget(const ControlDef& def, ControlContext& c) {
    switch (def.kind) {
    case ControlKind::Frame:
        return buildFrame(def, c);
    case ControlKind::NavButton:
    case ControlKind::Button:
        return buildButton(def, c);
    case ControlKind::Label:
        return new skin::SkinLabel(def.caption, c.parent);
    case ControlKind::Radio:
    case ControlKind::Check:
        return buildToggle(def, c);
    case ControlKind::Edit:
        return buildEdit(def, c);
    case ControlKind::Group:
        return new skin::SkinGroup(def.caption, def.picture, c.parent);
    case ControlKind::Browser:
        return buildBrowser(def, c);
    case ControlKind::PlainCheck:
        return buildPlainCheck(def, c);
    case ControlKind::PlainLabel:
        return buildPlainLabel(def, c);
    case ControlKind::PlainGroup:
        return new PlainGroup(def.caption, c.parent);
    case ControlKind::Tray:
    case ControlKind::Dialog:
        break;
    }
    return nullptr;
}

// The form's name for screen readers. An edit box's name goes to its inner
// text widget, which is what takes the focus and what a reader reads.
void nameForReaders(QWidget* widget, const ControlDef& def) {
    const QString named = def.accessibleName.isEmpty() ? def.name : def.accessibleName;
    if (def.kind == ControlKind::Edit) {
        static_cast<skin::SkinEdit*>(widget)->editor()->setAccessibleName(named);
    } else if (def.kind == ControlKind::Browser) {
        widget->setAccessibleName(named);
    } else if (!def.accessibleName.isEmpty()) {
        widget->setAccessibleName(def.accessibleName);
    }
}

} // namespace

QObject* BuildControl(const ControlDef& def, ControlContext& c) {
    if (def.kind == ControlKind::Tray) {
        return buildTray(def, c);
    }
    if (def.kind == ControlKind::Dialog) {
        return new DialogControl(def.extra, c.host);
    }
    QWidget* widget = buildWidget(def, c);
    nameForReaders(widget, def);
    if (def.kind != ControlKind::Frame) {
        widget->setGeometry(QRect(def.place, def.size));
    }
    widget->setEnabled((def.initial & init::Disabled) == 0);
    if ((def.initial & init::Hidden) != 0) {
        widget->hide();
    }
    return widget;
}

} // namespace melvaro
