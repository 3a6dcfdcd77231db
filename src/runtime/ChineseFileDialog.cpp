#include "runtime/ChineseFileDialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>
#include <algorithm>

namespace melvaro {

namespace {

// The columns of Qt's file model.
enum Column { kName = 0, kSize = 1, kType = 2, kModified = 3 };

bool hasChinese(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.script() == QChar::Script_Han; });
}

// The file model's texts, formatted anew with the program's locale.
class ChineseFileTexts : public QIdentityProxyModel {
public:
    explicit ChineseFileTexts(QObject* parent) : QIdentityProxyModel(parent) {}

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr || role != Qt::DisplayRole || !index.isValid()) {
            return QIdentityProxyModel::data(index, role);
        }
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case kSize:
            if (files->isDir(source)) {
                return QString();
            }
            // KB and MB, as Chinese desktops write them.
            return QLocale().formattedDataSize(files->size(source), 2,
                                               QLocale::DataSizeTraditionalFormat);
        case kType:
            return typeOf(files, source);
        case kModified: {
            const QDateTime modified = files->lastModified(source);
            return modified.isValid() ? QLocale().toString(modified, QLocale::ShortFormat)
                                      : QString();
        }
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Qt's catalogue calls the size 体积 (volume).
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == kSize) {
            return QStringLiteral("大小");
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    // The MIME type's Chinese comment where the type database has one,
    // else "TXT 文件" from the suffix.
    QString typeOf(const QFileSystemModel* files, const QModelIndex& source) const {
        if (files->isDir(source)) {
            return QStringLiteral("文件夹");
        }
        QString type = files->type(source);
        if (hasChinese(type)) {
            return type;
        }
        const QString suffix = QFileInfo(files->fileName(source)).suffix().toUpper();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix + QStringLiteral(" 文件");
    }
};

} // namespace

void MakeFileDialogChinese(QFileDialog& dialog) {
    dialog.setLocale(QLocale());
    dialog.setProxyModel(new ChineseFileTexts(&dialog));
    // As wide as their texts, whichever files the folder and the name filter
    // show; the name takes what is left.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        for (const int column : {kType, kModified}) {
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
}

} // namespace melvaro
