#include "runtime/Controls.h"
#include "runtime/skin/SkinEdit.h"

#include <QApplication>
#include <QShortcut>
#include <algorithm>

// The keyboard's way through a window: Tab in the order of reading, F6 into
// and out of the web page.
namespace melvaro {

namespace {

// Half the height of a form row (26 pixels).
constexpr int kSameRow = 12;

void appendInOrder(QWidget* container, const std::map<QWidget*, std::vector<QWidget*>>& children,
                   std::vector<QPointer<QWidget>>& out) {
    const auto it = children.find(container);
    if (it == children.end()) {
        return;
    }
    std::vector<QWidget*> items = it->second;
    std::stable_sort(items.begin(), items.end(),
                     [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    std::vector<std::pair<int, QWidget*>> rows; // (row, control)
    int row = -1;
    int rowTop = 0;
    for (QWidget* item : items) {
        if (row < 0 || item->y() > rowTop + kSameRow) {
            ++row;
            rowTop = item->y();
        }
        rows.emplace_back(row, item);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->x() < b.second->x();
    });
    for (const auto& [r, item] : rows) {
        if (children.count(item) != 0) {
            appendInOrder(item, children, out); // a container: its controls here
        } else {
            out.emplace_back(item);
        }
    }
}

// What takes the focus for a stop: an edit box's text, a browser's view.
QWidget* focusTarget(QWidget* stop) {
    if (auto* edit = qobject_cast<skin::SkinEdit*>(stop)) {
        return edit->editor();
    }
    if (auto* browser = qobject_cast<BrowserControl*>(stop)) {
        return browser->view();
    }
    return stop;
}

bool takesTab(QWidget* stop) {
    QWidget* target = stop != nullptr ? focusTarget(stop) : nullptr;
    if (target == nullptr || !stop->isVisible() || !target->isEnabled()) {
        return false;
    }
    return qobject_cast<BrowserControl*>(stop) != nullptr ||
           (target->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

} // namespace

std::vector<QPointer<QWidget>>
VisualTabOrder(const std::map<QWidget*, std::vector<QWidget*>>& children) {
    std::vector<QPointer<QWidget>> out;
    appendInOrder(nullptr, children, out);
    return out;
}

void WindowHost::setTabStops(std::vector<QPointer<QWidget>> stops) {
    tabStops_ = std::move(stops);
    if (findChild<QShortcut*>(QStringLiteral("F6")) == nullptr) {
        auto* f6 = new QShortcut(QKeySequence(Qt::Key_F6), this);
        f6->setObjectName(QStringLiteral("F6"));
        connect(f6, &QShortcut::activated, this, &WindowHost::switchWebFocus);
    }
}

bool WindowHost::focusNextPrevChild(bool next) {
    const auto count = qsizetype(tabStops_.size());
    QWidget* focused = QApplication::focusWidget();
    if (count == 0 || focused == nullptr || focused->window() != this) {
        return QWidget::focusNextPrevChild(next);
    }
    qsizetype at = -1;
    for (qsizetype i = 0; i < count; ++i) {
        QWidget* stop = tabStops_[size_t(i)];
        if (stop != nullptr && (stop == focused || stop->isAncestorOf(focused))) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        at = next ? count - 1 : 0; // from outside the stops: the first or the last
    }
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype i = (at + (next ? step : count - step)) % count;
        QWidget* stop = tabStops_[size_t(i)];
        if (takesTab(stop)) {
            focusTarget(stop)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void WindowHost::switchWebFocus() {
    QWidget* focused = QApplication::focusWidget();
    for (const QPointer<QWidget>& stop : tabStops_) {
        auto* browser = qobject_cast<BrowserControl*>(stop.data());
        if (browser == nullptr || !browser->isVisible() || browser->view() == nullptr) {
            continue;
        }
        if (focused != nullptr && browser->isAncestorOf(focused)) {
            if (beforeWebPage_ != nullptr && beforeWebPage_->isVisible() &&
                beforeWebPage_->isEnabled()) {
                beforeWebPage_->setFocus(Qt::OtherFocusReason);
            } else {
                // Where the focus was is gone (hidden with its page): the
                // first stop after the page.
                focusNextPrevChild(true);
            }
            return;
        }
        beforeWebPage_ = focused;
        browser->view()->setFocus(Qt::OtherFocusReason);
        return;
    }
}

} // namespace melvaro
