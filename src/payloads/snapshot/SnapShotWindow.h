#pragma once

#include "payloads/capture/ImageOutput.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;

namespace melvaro::payloads {

// Whole-screen capture: after the chosen delay the window steps aside, the
// primary screen is taken, and the picture can be saved as PNG or copied.
class SnapShotWindow : public QWidget {
    Q_OBJECT
public:
    explicit SnapShotWindow(QWidget* parent = nullptr);

    void setSaveChooser(SaveChooser chooser) { chooser_ = std::move(chooser); }
    const QImage& shot() const { return shot_; }

signals:
    void shotTaken();

private:
    void startCapture();
    void capture();
    void save();
    void copy();
    void showStatus(const QString& text);

    SaveChooser chooser_ = ChooseSavePath;
    QImage shot_;
    QSpinBox* delay_;
    QPushButton* captureButton_;
    QPushButton* saveButton_;
    QPushButton* copyButton_;
    QLabel* preview_;
    QLabel* status_;
};

} // namespace melvaro::payloads
