#pragma once

#include "runtime/FormTable.h"

namespace melvaro::picker {

// The preview panel docked into the picture dialog.
inline const QString kPreviewPanelWindow = QStringLiteral("PreviewPanelWindow");

// Names of the panel's controls that code outside the form refers to.
namespace pp {
inline const QString PreviewCheck = QStringLiteral("选择框_预览");
inline const QString SizeLabel = QStringLiteral("标签_文件大小");
inline const QString TypeLabel = QStringLiteral("标签_文件类型");
inline const QString WidthLabel = QStringLiteral("标签_图片宽度");
inline const QString HeightLabel = QStringLiteral("标签_图片高度");
inline const QString PictureFrame = QStringLiteral("分组框1");
inline const QString PictureLabel = QStringLiteral("标签_图片");
} // namespace pp

// 172 x 370, no border or title bar, created hidden.
FormDef MakePreviewPanelForm();

} // namespace melvaro::picker
