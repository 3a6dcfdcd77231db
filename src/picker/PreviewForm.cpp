#include "picker/PreviewForm.h"

namespace melvaro::picker {

namespace {

using K = ControlKind;

ControlDef row(const QString& name, K kind, const QString& container, QPoint place, QSize size,
               const QString& caption = {}, unsigned initial = 0) {
    return ControlDef{name, kind, container, place, size, caption, initial, nullptr, {}};
}

} // namespace

FormDef MakePreviewPanelForm() {
    FormDef form;
    form.name = kPreviewPanelWindow;
    form.size = {172, 370};
    form.centred = false;
    form.minimizable = false;
    form.ownTaskbarButton = false;
    form.visible = false;
    auto& c = form.controls;
    c.push_back(row(pp::PreviewCheck, K::PlainCheck, {}, {30, 0}, {110, 16},
                    QStringLiteral("显示图片预览"), init::Checked));
    c.push_back(row(QStringLiteral("标签1"), K::PlainLabel, {}, {16, 247}, {56, 24},
                    QStringLiteral("文件大小:")));
    c.push_back(row(pp::SizeLabel, K::PlainLabel, {}, {74, 247}, {75, 24}));
    c.push_back(row(QStringLiteral("标签2"), K::PlainLabel, {}, {16, 277}, {56, 24},
                    QStringLiteral("文件类型:")));
    c.push_back(row(pp::TypeLabel, K::PlainLabel, {}, {74, 277}, {75, 24}));
    c.push_back(row(QStringLiteral("标签3"), K::PlainLabel, {}, {16, 307}, {56, 24},
                    QStringLiteral("图片宽度:")));
    c.push_back(row(pp::WidthLabel, K::PlainLabel, {}, {74, 307}, {75, 24}));
    c.push_back(row(QStringLiteral("标签4"), K::PlainLabel, {}, {16, 337}, {56, 24},
                    QStringLiteral("图片高度:")));
    c.push_back(row(pp::HeightLabel, K::PlainLabel, {}, {74, 337}, {75, 24}));
    c.push_back(
        row(pp::PictureFrame, K::PlainGroup, {}, {7, 24}, {155, 218}, QStringLiteral("图片预览")));
    ControlDef picture =
        row(pp::PictureLabel, K::PlainLabel, pp::PictureFrame, {2, 15}, {150, 200});
    picture.accessibleName = QStringLiteral("预览图片");
    c.push_back(picture);
    c.push_back(
        row(QStringLiteral("标签_反馈"), K::PlainLabel, pp::PictureFrame, {139, -12}, {16, 8}));
    return form;
}

} // namespace melvaro::picker
