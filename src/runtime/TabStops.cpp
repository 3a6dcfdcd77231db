#include "runtime/Controls.h"
#include "runtime/skin/SkinEdit.h"

#include <QApplication>
#include <QShortcut>
#include <algorithm>
#include <optional>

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

bool takesTab(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// What takes the focus at a stop, in order: an edit box's text; a browser's
// page, or the controls of what covers it (a page's dialog, the notice of
// a page that stopped); the control itself.
void appendTargets(QWidget* stop, std::vector<QWidget*>& chain) {
    if (stop == nullptr || !stop->isVisible()) {
        return;
    }
    if (auto* edit = qobject_cast<skin::SkinEdit*>(stop)) {
        if (takesTab(edit->editor())) {
            chain.push_back(edit->editor());
        }
        return;
    }
    if (auto* browser = qobject_cast<BrowserControl*>(stop)) {
        bool covered = false;
        for (QWidget* cover : browser->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (cover == browser->view() || !cover->isVisible()) {
                continue;
            }
            for (QWidget* w : cover->findChildren<QWidget*>()) {
                if (takesTab(w)) {
                    chain.push_back(w);
                    covered = true;
                }
            }
        }
        if (!covered && browser->view() != nullptr && browser->view()->isEnabled()) {
            chain.push_back(browser->view());
        }
        return;
    }
    if (takesTab(stop)) {
        chain.push_back(stop);
    }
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
    const bool hasWebPage = std::any_of(tabStops_.begin(), tabStops_.end(), [](const auto& stop) {
        return qobject_cast<BrowserControl*>(stop.data()) != nullptr;
    });
    // Only where there is a page to go to: a window without one (the
    // preview panel, inside a file dialog) leaves the key to others.
    if (hasWebPage && findChild<QShortcut*>(QStringLiteral("F6")) == nullptr) {
        auto* f6 = new QShortcut(QKeySequence(Qt::Key_F6), this);
        f6->setObjectName(QStringLiteral("F6"));
        connect(f6, &QShortcut::activated, this, &WindowHost::switchWebFocus);
    }
}

void WindowHost::focusFirstStop() {
    std::vector<QWidget*> chain;
    for (const QPointer<QWidget>& stop : tabStops_) {
        appendTargets(stop, chain);
        if (!chain.empty()) {
            chain.front()->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

bool WindowHost::focusNextPrevChild(bool next) {
    QWidget* focused = QApplication::focusWidget();
    if (tabStops_.empty() || focused == nullptr || focused->window() != this) {
        return QWidget::focusNextPrevChild(next);
    }
    std::vector<QWidget*> chain;
    std::vector<size_t> stopOf; // the stop of each widget of the chain
    std::optional<size_t> focusedStop;
    for (size_t s = 0; s < tabStops_.size(); ++s) {
        QWidget* stop = tabStops_[s];
        if (stop != nullptr && (stop == focused || stop->isAncestorOf(focused))) {
            focusedStop = s;
        }
        appendTargets(stop, chain);
        stopOf.resize(chain.size(), s);
    }
    if (chain.empty() || !focusedStop) {
        return QWidget::focusNextPrevChild(next);
    }
    // The web page's own widgets hold the focus inside the view.
    const auto at = std::find_if(chain.begin(), chain.end(), [focused](QWidget* w) {
        return w == focused || w->isAncestorOf(focused);
    });
    const auto count = qsizetype(chain.size());
    qsizetype i = 0;
    if (at != chain.end()) {
        i = ((at - chain.begin()) + (next ? 1 : count - 1)) % count;
    } else {
        // A control Tab passes over (a radio not chosen, clicked): the
        // first stop after it, or the last one before it.
        const auto after =
            std::find_if(stopOf.begin(), stopOf.end(), [&](size_t s) { return s > *focusedStop; });
        const qsizetype first = after - stopOf.begin();
        i = next ? first % count : (first + count - 1) % count;
    }
    chain[size_t(i)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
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
