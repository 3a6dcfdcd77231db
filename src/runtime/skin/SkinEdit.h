#pragma once

#include "runtime/PropertyTarget.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace melvaro::skin {

// Edit box, single line or multi-line (wrapped at the box width, vertical
// scroll bar when the text overflows; a text with a very long paragraph is
// wrapped anywhere rather than at word boundaries, which would stall it). Key transitions are
// offered to a key hook first: it gets (key code, 1) on press and (key code, 0) on release and
// returns true or no value to let the box handle the key, false to drop it.
class SkinEdit : public QWidget, public PropertyTarget {
    Q_OBJECT
public:
    using KeyHook = std::function<std::optional<bool>(int key, int down, bool autoRepeat)>;

    SkinEdit(const QString& content, bool multiLine, QWidget* parent);

    void setKeyHook(KeyHook hook) { keyHook_ = std::move(hook); }
    QString content() const;
    void setContent(const QString& text);
    QWidget* editor() const; // the inner text widget (focus, key input)

    bool writeProperty(int index, const QVariant& value) override;
    std::optional<QVariant> readProperty(int index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();

    QLineEdit* line_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    KeyHook keyHook_;
    unsigned colour_ = 0; // COLORREF
    int scrollBarMode_ = 1;
};

} // namespace melvaro::skin
