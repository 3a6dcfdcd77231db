/*
 * Connects the Settings page's appearance controls to changes of the main window. RegisterHandlers
 * ties a click handler to each control by name; nothing here runs again until the runtime reports
 * a click. Skin buttons and the custom picture both end in setBackground, while the title and
 * always-on-top handlers read their control's current property and write the result to the window
 * or its frame. The transparency radios bypass the properties and act on the native window handle.
 * No state is kept between clicks.
 */
#include "appearance/AppearanceHandlers.h"

#include "appearance/WindowTransparency.h"
#include "picker/PictureDialog.h"
#include "resources/Resources.h"
#include "runtime/PropertyIndex.h"
#include "shared/ByteSet.h"
#include "shared/RegularFile.h"
#include "shell/MainForm.h"

#include <array>

namespace melvaro::appearance {

namespace {

using shell::kMainWindow;

struct SkinButton {
    const char16_t* name;
    // A function rather than the picture itself, so the table holds only addresses and the picture
    // is fetched at the click.
    const ByteSet& (*picture)();
};

constexpr std::array<SkinButton, 6> kSkinButtons{{
    {u"皮肤1", res::SkinPicture1},
    {u"皮肤2", res::SkinPicture2},
    {u"皮肤3", res::SkinPicture3},
    {u"皮肤4", res::SkinPicture4},
    {u"皮肤5", res::SkinPicture5},
    {u"皮肤6", res::SkinPicture6},
}};

struct TransparencyRadio {
    const char16_t* name;
    // Goes unscaled to SetWindowTransparency, which divides by 255: 150 gives an opacity of about
    // 0.59, while 300 is out of range and becomes 255.
    int alpha;
};

// Steps of 75 from 300, which counts as fully opaque.
constexpr std::array<TransparencyRadio, 4> kTransparencyRadios{{
    {u"不透明", 300},
    {u"百分之25透明", 225},
    {u"百分之50透明", 150},
    {u"百分之75透明", 75},
}};

const QString kCustomSkinButton = QStringLiteral("自定义皮肤");
const QString kTopMostCheck = QStringLiteral("总在最前选择框");
const QString kTitleBox = QStringLiteral("标题修改框");
const QString kTitleButton = QStringLiteral("改变标题按钮");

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

EventResult onCustomSkin(Runtime& runtime, const EventArgs&) {
    const QString path = picker::PickPictureFile(runtime);
    // No path leaves the present background alone, unlike a chosen file that cannot be read, which
    // replaces it with an empty one.
    if (path.isEmpty()) {
        return {};
    }
    setBackground(runtime, readBackgroundFile(path));
    return {};
}

EventResult onTopMost(Runtime& runtime, const EventArgs&) {
    const bool ticked =
        runtime.GetProperty(kMainWindow, kTopMostCheck, prop::Check::Checked).toBool();
    runtime.SetProperty(kMainWindow, kMainWindow, prop::Window::TopMost, ticked);
    return {};
}

EventResult onChangeTitle(Runtime& runtime, const EventArgs&) {
    const QString text =
        runtime.GetProperty(kMainWindow, kTitleBox, prop::Edit::Content).toString();
    // Built from the box and not from the title now shown, so repeated clicks never stack the
    // prefix; an empty box leaves the prefix alone.
    runtime.SetProperty(kMainWindow, shell::mw::Frame, prop::Frame::TitleText,
                        QString(kTitlePrefix + text));
    return {};
}

} // namespace

void RegisterHandlers(Runtime& runtime) {
    for (const SkinButton& skin : kSkinButtons) {
        // The lambda copies the function pointer, so it does not depend on the loop variable after
        // registration.
        runtime.RegisterHandler({kMainWindow, QString::fromUtf16(skin.name), event::Click,
                                 [picture = skin.picture](Runtime& rt, const EventArgs&) {
                                     setBackground(rt, picture());
                                     return EventResult{};
                                 }});
    }
    runtime.RegisterHandler({kMainWindow, kCustomSkinButton, event::Click, onCustomSkin});
    runtime.RegisterHandler({kMainWindow, kTopMostCheck, event::Click, onTopMost});
    runtime.RegisterHandler({kMainWindow, kTitleButton, event::Click, onChangeTitle});
    for (const TransparencyRadio& radio : kTransparencyRadios) {
        runtime.RegisterHandler({kMainWindow, QString::fromUtf16(radio.name), event::Click,
                                 [alpha = radio.alpha](Runtime& rt, const EventArgs&) {
                                     // The handle is looked up at each click, not at registration.
                                     // The result is dropped: where opacity is unsupported the
                                     // click changes nothing.
                                     SetWindowTransparency(
                                         rt.GetNativeHandle(kMainWindow, kMainWindow), alpha);
                                     return EventResult{};
                                 }});
    }
}

} // namespace melvaro::appearance
