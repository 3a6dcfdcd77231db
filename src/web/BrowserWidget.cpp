/*
 * Shows a plain white widget until materialize() puts an engine view into its layout. Before that,
 * navigate() only stores the address, and address() answers with the stored one.
 */
#include "BrowserWidget.h"

#include "BrowserEngine.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace melvaro {

BrowserWidget::BrowserWidget(BrowserEngine* engine, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void BrowserWidget::navigate(const QUrl& url) {
    if (view_ == nullptr) {
        // Only the latest address is kept; an earlier one is never loaded.
        pending_ = url;
        hasPending_ = true;
        return;
    }
    view_->load(url);
}

QUrl BrowserWidget::address() const {
    if (view_ == nullptr) {
        return pending_;
    }
    return view_->url();
}

void BrowserWidget::materialize() {
    if (view_ != nullptr || engine_ == nullptr) {
        return;
    }
    view_ = engine_->createView(this);
    layout()->addWidget(view_);
    if (hasPending_) {
        hasPending_ = false;
        view_->load(pending_);
    }
    // Emitted after the pending load has been requested, so receivers get a view already in the
    // layout.
    emit viewCreated(view_);
}

} // namespace melvaro
