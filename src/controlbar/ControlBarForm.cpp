#include "controlbar/ControlBarForm.h"

#include "resources/Resources.h"

namespace melvaro::controlbar {

namespace {

ControlDef row(const QString& name, ControlKind kind, QPoint place, QSize size,
               const QString& caption) {
    // The 0 and the null pointer fill the places where the frame below gives its init flag and
    // background image.
    return ControlDef{name, kind, {}, place, size, caption, 0, nullptr, {}};
}

} // namespace

FormDef MakeControlBarForm() {
    FormDef form;
    form.name = kControlBarWindow;
    form.size = {380, 150};
    form.caption = QStringLiteral("Melvaro Music TaskBar");
    form.accessibleName = QStringLiteral("Melvaro音乐控制台"); // the caption is never shown
    form.centred = false;                                      // placed by its creation handler
    form.minimizable = false;
    form.ownTaskbarButton = false;

    ControlDef frame{
        cb::Frame,         ControlKind::Frame,           {}, {0, 0}, form.size, form.caption,
        init::TitleHidden, &res::ControlBarBackground(), {}};
    frame.titleIcon = &res::FrameTitleIcon();
    form.controls.push_back(frame);
    const QSize button{80, 26};
    form.controls.push_back(row(cb::VolumeUp, ControlKind::Button, {70, 40}, button, "增大音量"));
    form.controls.push_back(
        row(cb::VolumeDown, ControlKind::Button, {150, 40}, button, "减小音量"));
    form.controls.push_back(row(cb::Mute, ControlKind::Button, {230, 40}, button, "静音/恢复"));
    form.controls.push_back(
        row(cb::HideMainWindow, ControlKind::Check, {30, 70}, {100, 26}, "隐藏盒子窗口"));
    form.controls.push_back(row(cb::Lock, ControlKind::Check, {130, 70}, {100, 26}, "锁定控制台"));
    form.controls.push_back(row(cb::NoClose, ControlKind::Check, {230, 70}, {106, 26}, "禁止关闭"));
    return form;
}

} // namespace melvaro::controlbar
