#pragma once

#include "browser/PageOverlay.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace melvaro::browser {

// What a page asks: alert, confirm, prompt, or the engine's question before
// the page is left (beforeunload).
struct PageDialogRequest {
    enum class Kind { Alert, Confirm, Prompt, Leave };
    Kind kind = Kind::Alert;
    QString from; // who asks, as HostLabel gives it
    QString message;
    QString defaultText;         // prompt only
    bool offersBlocking = false; // shows "阻止此页面显示更多对话框"
};

struct PageDialogAnswer {
    bool accepted = false;
    QString text;       // prompt only
    bool block = false; // the user asked to block this page's further dialogs
};

// A page's dialog, drawn over its own browser only: the rest of the window
// (navigation, other pages, frame buttons) stays usable while it is open.
// finished() is emitted once, when answered or cancelled.
class PageDialog : public PageOverlay {
    Q_OBJECT
public:
    PageDialog(QWidget* browser, const PageDialogRequest& request);

    PageDialogAnswer answer() const { return answer_; }
    bool isFinished() const { return finished_; }
    // Closes the dialog as if the user had cancelled it.
    void cancel();

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(bool accepted);

    PageDialogRequest::Kind kind_;
    QLineEdit* input_ = nullptr;
    QCheckBox* block_ = nullptr;
    QPushButton* ok_ = nullptr;
    PageDialogAnswer answer_;
    bool finished_ = false;
};

} // namespace melvaro::browser
