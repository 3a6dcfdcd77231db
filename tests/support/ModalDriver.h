#pragma once

// Drives the boxes and dialogs a test step opens. A modal box runs an event
// loop of its own, so a test can only answer it from a timer; and a step that
// fails while one is open would otherwise wait there until CTest kills the
// suite. The drivers answer what they expect and, at their deadline or when
// they go out of scope, close every modal widget still open, failing the test
// with what it was.
#include "runtime/skin/SkinMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace melvaro::test {

namespace modal {

inline constexpr int kPollMs = 20;
inline constexpr int kDeadlineMs = 30000;

inline bool isMessageBox(const QWidget* w) {
    return qobject_cast<const QMessageBox*>(w) != nullptr ||
           qobject_cast<const skin::SkinMessageBox*>(w) != nullptr;
}

// A line naming a widget for a failure message.
inline QString describe(const QWidget* w) {
    QString text = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") +
                   w->windowTitle() + QLatin1Char('"');
    if (const auto* box = qobject_cast<const QMessageBox*>(w)) {
        text += QStringLiteral(": ") + box->text();
    } else if (const auto* skinned = qobject_cast<const skin::SkinMessageBox*>(w)) {
        text += QStringLiteral(": ") + skinned->text();
    }
    return text;
}

// Ends a dialog's loop however it was opened; any other window is closed.
inline void dismiss(QWidget* w) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
        dialog->done(QDialog::Rejected);
    } else {
        w->close();
    }
    if (w->isVisible()) {
        w->hide();
    }
}

// Closes every modal widget and popup menu that is open, innermost first.
// Returns what was closed.
inline QStringList closeModals() {
    QStringList closed;
    for (int guard = 0; guard < 20; ++guard) {
        QWidget* w = QApplication::activePopupWidget();
        if (w == nullptr) {
            w = QApplication::activeModalWidget();
        }
        if (w == nullptr) {
            break;
        }
        closed << describe(w);
        dismiss(w);
    }
    return closed;
}

// Every message box or skinned box that is shown, modal or not.
inline QList<QWidget*> openBoxes() {
    QList<QWidget*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && isMessageBox(w)) {
            boxes << w;
        }
    }
    return boxes;
}

// Closes every modal widget and every shown box; a box that deletes itself
// on closing is gone when this returns.
inline void closeAll() {
    closeModals();
    for (QWidget* w : openBoxes()) {
        dismiss(w);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void failWithLeftovers(const QStringList& closed, const char* file, int line) {
    if (closed.isEmpty()) {
        return;
    }
    const QString message =
        QStringLiteral("closed at the deadline, still open: ") + closed.join(QStringLiteral("; "));
    qCritical("%s", qUtf8Printable(message));
    QTest::qFail(qUtf8Printable(message), file, line);
}

} // namespace modal

// What a driver saw of the box it answered.
struct SeenBox {
    QString className; // "QMessageBox" or "melvaro::skin::SkinMessageBox"
    QString title;
    QString text;
    QStringList buttons; // captions, in the box's order
    QImage icon;
    bool modal = false;
};

// Answers the first message box or skinned box that shows (modal or not):
// records it, then clicks the button with the caption given, or closes the
// box when the caption is empty. At its deadline, and when it goes out of
// scope, it closes every modal widget still open and fails the test naming
// them.
//
//   ModalDriver driver(QStringLiteral("确定"));
//   click(button);                // returns once the box was answered
//   QCOMPARE(driver.box().text, expected);
class ModalDriver {
public:
    explicit ModalDriver(QString press = {}, int deadlineMs = modal::kDeadlineMs)
        : press_(std::move(press)), deadlineMs_(deadlineMs) {
        clock_.start();
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { poll(); });
        poll_.start(modal::kPollMs);
    }
    ~ModalDriver() {
        poll_.stop();
        modal::failWithLeftovers(modal::closeModals(), __FILE__, __LINE__);
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Runs while the box is open, before it is answered: for what the record
    // does not hold (its geometry, a picture of it).
    void onShown(std::function<void(QWidget* box)> inspect) { inspect_ = std::move(inspect); }

    bool answered() const { return answered_; }
    const SeenBox& box() const { return seen_; }
    // Runs events until the box was answered.
    bool waitForBox(int timeoutMs = modal::kDeadlineMs) {
        return QTest::qWaitFor([this] { return answered_; }, timeoutMs);
    }

private:
    void poll() {
        if (busy_) {
            return;
        }
        busy_ = true;
        if (!answered_) {
            if (const QList<QWidget*> boxes = modal::openBoxes(); !boxes.isEmpty()) {
                answer(boxes.constFirst());
            }
        }
        if (clock_.elapsed() > deadlineMs_) {
            modal::failWithLeftovers(modal::closeModals(), __FILE__, __LINE__);
        }
        busy_ = false;
    }

    void answer(QWidget* w) {
        answered_ = true;
        seen_.className = QString::fromLatin1(w->metaObject()->className());
        seen_.title = w->windowTitle();
        seen_.modal = w->isModal() || w->windowModality() != Qt::NonModal;
        QList<QAbstractButton*> buttons;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen_.text = box->text();
            seen_.icon = box->iconPixmap().toImage();
            buttons = box->buttons();
        } else if (auto* skinned = qobject_cast<skin::SkinMessageBox*>(w)) {
            seen_.text = skinned->text();
            seen_.icon = skinned->icon().toImage();
            buttons = skinned->findChildren<QAbstractButton*>();
        }
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : buttons) {
            seen_.buttons << b->text();
            if (!press_.isEmpty() && b->text() == press_) {
                chosen = b;
            }
        }
        QPointer<QWidget> guard(w);
        if (inspect_) {
            inspect_(w);
        }
        if (guard.isNull() || !w->isVisible()) {
            return;
        }
        if (chosen != nullptr) {
            QTest::mouseClick(chosen, Qt::LeftButton);
            return;
        }
        if (!press_.isEmpty()) {
            const QString message =
                QStringLiteral("no button \"%1\" on %2 (buttons: %3)")
                    .arg(press_, modal::describe(w), seen_.buttons.join(QStringLiteral(", ")));
            qCritical("%s", qUtf8Printable(message));
            QTest::qFail(qUtf8Printable(message), __FILE__, __LINE__);
        }
        modal::dismiss(w);
    }

    QString press_;
    int deadlineMs_;
    QElapsedTimer clock_;
    QTimer poll_;
    std::function<void(QWidget*)> inspect_;
    SeenBox seen_;
    bool answered_ = false;
    bool busy_ = false;
};

// Hands the first file dialog that opens to `drive`, inside the dialog's own
// loop; `drive` ends the dialog (accepts, rejects, closes it). At the deadline,
// and when the driver goes out of scope, every modal widget still open is
// closed and the test fails naming it.
class FileDialogDriver {
public:
    using Drive = std::function<void(QFileDialog*)>;

    explicit FileDialogDriver(Drive drive, int deadlineMs = modal::kDeadlineMs)
        : drive_(std::move(drive)), deadlineMs_(deadlineMs) {
        clock_.start();
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { poll(); });
        poll_.start(modal::kPollMs);
    }
    ~FileDialogDriver() {
        poll_.stop();
        modal::failWithLeftovers(modal::closeModals(), __FILE__, __LINE__);
    }
    FileDialogDriver(const FileDialogDriver&) = delete;
    FileDialogDriver& operator=(const FileDialogDriver&) = delete;

    // The dialog was handed to `drive` and `drive` returned.
    bool driven() const { return driven_; }

private:
    void poll() {
        if (busy_) {
            // `drive` is running (it may wait for the dialog): only the
            // deadline is kept.
            if (clock_.elapsed() > deadlineMs_) {
                modal::failWithLeftovers(modal::closeModals(), __FILE__, __LINE__);
            }
            return;
        }
        busy_ = true;
        if (!started_) {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && dialog->isVisible()) {
                started_ = true;
                drive_(dialog);
                driven_ = true;
            }
        }
        if (clock_.elapsed() > deadlineMs_) {
            modal::failWithLeftovers(modal::closeModals(), __FILE__, __LINE__);
        }
        busy_ = false;
    }

    Drive drive_;
    int deadlineMs_;
    QElapsedTimer clock_;
    QTimer poll_;
    bool started_ = false;
    bool driven_ = false;
    bool busy_ = false;
};

// Types `path` into the dialog's file name box and presses 打开 once the
// dialog takes it, as a user does. QFileDialog::selectFile is no stand-in:
// it leaves the box alone while the box has the focus, which depends on when
// the window manager activated the dialog. False when 打开 stayed disabled.
inline bool openInFileDialog(QFileDialog* dialog, const QString& path,
                             int timeoutMs = modal::kDeadlineMs / 2) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QAbstractButton* open = box != nullptr ? box->button(QDialogButtonBox::Open) : nullptr;
    if (edit == nullptr || open == nullptr) {
        return false;
    }
    edit->setText(path);
    if (!QTest::qWaitFor([open] { return open->isEnabled(); }, timeoutMs)) {
        return false;
    }
    QTest::mouseClick(open, Qt::LeftButton);
    return true;
}

} // namespace melvaro::test
