#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class QProcess;
class QTimer;

namespace melvaro {

// EMF and WMF files are drawn by a helper program of ours in a locked-down
// process (melvaro-metafile, installed beside the program): the libraries
// that read them are old C code and a chosen file is untrusted. This is
// the program's side of it.

// The largest metafile read, and how long a drawing may take.
inline constexpr qint64 kMaxMetafileBytes = 64LL * 1024 * 1024;
inline constexpr int kMetafileDeadlineMs = 4000;

enum class MetafileKind { None, Emf, Wmf };

// What the first bytes say: an EMF header record with its signature, or a
// Windows metafile (placeable or not). The helper checks the rest.
MetafileKind SniffMetafile(std::span<const std::uint8_t> head);

// Sizes the helper draws at: at least one pixel, within the decode budget.
bool MetafileSizeAllowed(const QSize& size);

// The helper's reply starts with this header; the rows of premultiplied
// ARGB32 pixels of exactly that size follow.
QByteArray MetafileReplyHeader(const QSize& size);

// The program's reading of the helper's reply, which a helper gone wrong
// may fill with any bytes: it holds at most a header and the pixels of the
// size asked for, and says as soon as the bytes can no longer be that.
class MetafileReply {
public:
    explicit MetafileReply(const QSize& size);

    // Takes the next bytes of the reply; false, and nothing more kept, once
    // they cannot be a picture of the size asked for (another header, more
    // bytes than it takes).
    bool Append(const char* data, qint64 size);
    // How many more bytes a whole reply takes.
    qint64 Missing() const;
    // The pixels when the reply is exactly the header and all of them;
    // empty otherwise.
    QByteArray Pixels() const;

private:
    QByteArray header_;
    qint64 expected_ = 0;
    QByteArray bytes_;
    bool broken_ = false;
};

// The helper beside the running program.
QString MetafileHelperPath();

// A sealed in-memory file holding the bytes, for drawing a picture that
// is held in memory; -1 on failure.
int MetafileMemoryFile(std::span<const std::uint8_t> bytes);

// Draws the metafile open at `fd` (taken over) at `size` in the helper.
// `done` is called once, later, from the event loop: with the pixels, or
// with an empty array when the helper failed, crashed, hit a limit, missed
// the deadline (it is killed then) or answered anything but a picture of
// exactly the size asked for. Destroying the object stops the helper
// without calling `done`.
class MetafileRender {
public:
    using Done = std::function<void(const QSize& size, const QByteArray& pixels)>;

    MetafileRender(int fd, const QSize& size, Done done, int deadlineMs = kMetafileDeadlineMs,
                   const QString& program = MetafileHelperPath());
    ~MetafileRender();
    MetafileRender(const MetafileRender&) = delete;
    MetafileRender& operator=(const MetafileRender&) = delete;

private:
    void readReply();
    void finish(bool drawn);

    QSize size_;
    Done done_;
    MetafileReply reply_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QTimer> deadline_;
};

} // namespace melvaro
