#pragma once

#include "payloads/capture/AreaSelector.h"
#include "payloads/capture/ImageOutput.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace melvaro::payloads {

// Area capture as a program: the screen is frozen, the user drags a
// rectangle over it, and this window then offers to save or copy the area.
// Esc cancels the selection and leaves the window for another try.
class SnapShot2Window : public QWidget {
    Q_OBJECT
public:
    explicit SnapShot2Window(QWidget* parent = nullptr);

    // Freezes the screen and shows the selector.
    void startSelection();
    void setSaveChooser(SaveChooser chooser) { chooser_ = std::move(chooser); }
    const QImage& area() const { return area_; }
    AreaSelector* selector() const { return selector_; }

signals:
    void areaTaken();
    void selectionCancelled();

private:
    void takeArea(const QImage& area);
    void cancel();
    void closeSelector();
    void save();
    void copy();

    SaveChooser chooser_ = ChooseSavePath;
    QImage area_;
    QPointer<AreaSelector> selector_;
    QPushButton* againButton_;
    QPushButton* saveButton_;
    QPushButton* copyButton_;
    QLabel* preview_;
    QLabel* status_;
};

} // namespace melvaro::payloads
