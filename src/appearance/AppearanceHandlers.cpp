#include "appearance/AppearanceHandlers.h"

#include "appearance/WindowTransparency.h"
#include "picker/PictureDialog.h"
#include "resources/Resources.h"
#include "runtime/PropertyIndex.h"
#include "shared/ByteSet.h"
#include "shared/RegularFile.h"
#include "shell/MainForm.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <string_view>

namespace melvaro::appearance {

namespace {

using shell::kMainWindow;

struct SkinButton {
    const QString& name;
    // A function rather than the picture itself, so the table holds only addresses and the picture
    // is fetched at the click.
    const ByteSet& (*picture)();
};

constexpr std::array<SkinButton, 6> kSkinButtons{{
    {shell::mw::SkinButton1, res::SkinPicture1},
    {shell::mw::SkinButton2, res::SkinPicture2},
    {shell::mw::SkinButton3, res::SkinPicture3},
    {shell::mw::SkinButton4, res::SkinPicture4},
    {shell::mw::SkinButton5, res::SkinPicture5},
    {shell::mw::SkinButton6, res::SkinPicture6},
}};

struct TransparencyRadio {
    const QString& name;
    // Goes unscaled to SetWindowTransparency, which divides by 255: 150 gives an opacity of about
    // 0.59, while 300 is out of range and becomes 255.
    int alpha;
};

// Steps of 75 from 300, which counts as fully opaque.
constexpr std::array<TransparencyRadio, 4> kTransparencyRadios{{
    {shell::mw::OpaqueRadio, 300},
    {shell::mw::Transparent25Radio, 225},
    {shell::mw::Transparent50Radio, 150},
    {shell::mw::Transparent75Radio, 75},
}};

void setBackground(Runtime& runtime, const ByteSet& picture) {
    runtime.SetProperty(kMainWindow, shell::mw::Frame, prop::Frame::Background,
                        QVariant::fromValue(picture));
    // The title colour is set again with every background, even an empty one.
    runtime.SetProperty(kMainWindow, shell::mw::Frame, prop::Frame::TitleColour, 0u);
}

// The whole file, or the empty ByteSet when it is not a regular file (a pipe
// or a device would block the window), cannot be read or is too big to be a
// background; never more than the limit is held in memory.
ByteSet readBackgroundFile(const QString& path) {
    const std::optional<QByteArray> bytes = ReadRegularFile(path, kMaxBackgroundFileBytes);
    if (!bytes) {
        return {};
    }
    return ByteSet::fromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes->constData()),
                                        static_cast<std::size_t>(bytes->size())));
}

// SVG text (an XML prolog or comment may come first), or gzip-packed SVG
// named as such. SVG is none of the dialog's types, and what drawing one
// costs grows with its elements, whatever size it declares.
bool isVectorPicture(const QString& path, const ByteSet& picture) {
    const auto bytes = picture.bytes();
    std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                          std::min<std::size_t>(bytes.size(), 4096));
    if (head.starts_with("\x1f\x8b")) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        return suffix == QLatin1String("svg") || suffix == QLatin1String("svgz");
    }
    if (head.starts_with("\xEF\xBB\xBF")) {
        head.remove_prefix(3);
    }
    head.remove_prefix(std::min(head.find_first_not_of(" \t\r\n"), head.size()));
    return head.starts_with('<') && head.find("<svg") != std::string_view::npos;
}

EventResult onCustomSkin(Runtime& runtime, const EventArgs&) {
    const QString path = picker::PickPictureFile(runtime);
    // Nothing to draw on once the window has gone (the program ended meanwhile).
    if (path.isEmpty() || !runtime.IsLoaded(kMainWindow)) {
        return {};
    }
    const ByteSet picture = readBackgroundFile(path);
    if (isVectorPicture(path, picture)) {
        // Refused, and said so; the box does not hold up the window.
        runtime.ShowMessageBoxAsync(
            QStringLiteral("不能使用 SVG 矢量图片作为背景。请选择 BMP、JPG、GIF、TIF、PNG、WMF、"
                           "EMF 或 ICO 格式的图片。"),
            box::Ok, QStringLiteral("自定义图片背景"), {});
        return {};
    }
    setBackground(runtime, picture);
    return {};
}

EventResult onTopMost(Runtime& runtime, const EventArgs&) {
    const bool ticked =
        runtime.GetProperty(kMainWindow, shell::mw::TopMostCheck, prop::Check::Checked).toBool();
    runtime.SetProperty(kMainWindow, kMainWindow, prop::Window::TopMost, ticked);
    return {};
}

EventResult onChangeTitle(Runtime& runtime, const EventArgs&) {
    const QString text =
        runtime.GetProperty(kMainWindow, shell::mw::TitleBox, prop::Edit::Content).toString();
    runtime.SetProperty(kMainWindow, shell::mw::Frame, prop::Frame::TitleText,
                        QString(kTitlePrefix + text));
    return {};
}

} // namespace

void RegisterHandlers(Runtime& runtime) {
    for (const SkinButton& skin : kSkinButtons) {
        runtime.RegisterHandler({kMainWindow, skin.name, event::Click,
                                 [picture = skin.picture](Runtime& rt, const EventArgs&) {
                                     setBackground(rt, picture());
                                     return EventResult{};
                                 }});
    }
    runtime.RegisterHandler({kMainWindow, shell::mw::CustomSkinButton, event::Click, onCustomSkin});
    runtime.RegisterHandler({kMainWindow, shell::mw::TopMostCheck, event::Click, onTopMost});
    runtime.RegisterHandler({kMainWindow, shell::mw::TitleButton, event::Click, onChangeTitle});
    for (const TransparencyRadio& radio : kTransparencyRadios) {
        runtime.RegisterHandler({kMainWindow, radio.name, event::Click,
                                 [alpha = radio.alpha](Runtime& rt, const EventArgs&) {
                                     SetWindowTransparency(
                                         rt.GetNativeHandle(kMainWindow, kMainWindow), alpha);
                                     return EventResult{};
                                 }});
    }
}

} // namespace melvaro::appearance
