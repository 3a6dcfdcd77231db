#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace melvaro::update {

// Splits text at each occurrence of separator, scanning it as double-byte
// code-page text: a byte with its high bit set starts a two-byte character
// that is stepped over whole, so a separator never starts inside one.
// Separators at the start or side by side give empty elements; one at the
// very end does not. The empty text gives no elements, the empty separator
// the whole text as the only element.
QList<QByteArray> SplitText(const QByteArray& text, const QByteArray& separator);

// Splits an update record: a record that is valid UTF-8 with non-ASCII
// characters is split on its characters (where the double-byte rule would
// swallow separator bytes after odd runs of three-byte characters); any other
// record as code-page text with SplitText.
QList<QByteArray> SplitRecord(const QByteArray& text, const QByteArray& separator);

// Text shortened to fit a message box on any screen: lines longer than width
// characters are broken, then at most maxLines lines and maxChars characters
// are kept, with "…" where it was cut. Text within the bounds is unchanged.
QString FitForBox(const QString& text, int maxLines, int maxChars, int width);

// The bounds of the release notes in the offer, and of the version.
inline constexpr int kNotesMaxLines = 30;
inline constexpr int kNotesMaxChars = 2000;
inline constexpr int kVersionMaxLines = 2;
inline constexpr int kVersionMaxChars = 120;
inline constexpr int kBoxLineWidth = 60;

// A download address longer than this is not taken: browsers and desktops do
// not reliably accept longer ones.
inline constexpr qsizetype kMaxDownloadAddressBytes = 8000;

// The buttons of a message box, valued as the classic message-box flags.
enum class MessageButtons { Ok = 0, YesNo = 4 };

struct UpdateMessage {
    QString text;
    QString title;
    MessageButtons buttons = MessageButtons::Ok;

    friend bool operator==(const UpdateMessage&, const UpdateMessage&) = default;
};

// What the update check does with the server's update record.
struct UpdateDecision {
    enum class Kind {
        NoInformation, // the record could not be read (download failed, say)
        UpToDate,
        Offer, // a different version is on the server; ask the user
    };

    Kind kind = Kind::NoInformation;
    // The box to show first.
    UpdateMessage message;

    // The record's pieces as received (code page 936 or UTF-8 bytes) and as
    // shown. Empty unless the record had at least two fields.
    QByteArray latestVersion;
    QString latestVersionText;
    QByteArray notes;
    QString notesText;
    QByteArray address;

    // Offer only: where to go when the user accepts. Unset when the record's
    // address is not an absolute http(s) URL in UTF-8 of at most
    // kMaxDownloadAddressBytes bytes, or carries user info; the GUI then shows
    // InvalidAddressMessage() instead and keeps the window open.
    std::optional<QUrl> downloadUrl;
};

// Shown when the user accepts an offer whose address is unusable.
UpdateMessage InvalidAddressMessage();

// Shown when the desktop did not take the download address; the address is
// shown (shortened if need be) so it can be copied.
UpdateMessage OpenFailedMessage(const QString& address);

// Decodes record bytes for display: UTF-8 when they are valid UTF-8, else
// GB18030 (a superset of code page 936); without format characters, which
// could make the notes or the version read backwards.
QString DecodeRecordText(const QByteArray& bytes);

// Reads the record: body bytes up to the first NUL; field 2 of "///" is the
// latest version, compared byte for byte with currentVersion; pieces 2 and 3
// of three backslashes are the download address and the release notes. A
// record without a field 2, or with an empty one, gives no information.
UpdateDecision DecideUpdate(const QByteArray& currentVersion, const QByteArray& body);

} // namespace melvaro::update
