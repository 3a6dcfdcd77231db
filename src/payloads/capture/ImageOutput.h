#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <functional>

class QWidget;

namespace melvaro::payloads {

// Asks where to save a picture; an empty answer means the user cancelled.
using SaveChooser = std::function<QString(QWidget* parent, const QString& suggestedPath)>;

// The save dialog for PNG files.
QString ChooseSavePath(QWidget* parent, const QString& suggestedPath);

// A file name in the user's pictures folder stamped with the current time.
QString SuggestedShotPath();

// Writes the picture as PNG, adding ".png" when the name has no such suffix.
// Returns the path written, or an empty string with the reason in *error.
QString SaveAsPng(const QImage& image, const QString& path, QString* error);

// Puts the picture on the desktop clipboard.
void CopyToClipboard(const QImage& image);

// The screenshot tools' window icon, drawn here so they carry no picture file.
QIcon CaptureToolIcon();

} // namespace melvaro::payloads
