/*
 * Gets metafile pictures drawn by a helper process and takes back their pixels. MetafileRender
 * starts the helper with the open descriptor as its standard input and the size as arguments, then
 * feeds the output to a MetafileReply, which compares it with the header expected for that size.
 * Exit, failed start and, by way of a kill, the deadline all end in finish, which reports a result
 * once. Pixels come out only when the helper exited normally with code 0 and the reply is
 * complete.
 */
#include "shared/MetafileRender.h"

#include "shared/DecodeBudget.h"
#include "shared/Descriptor.h"
#include "shared/Files.h"

#include <QProcess>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace melvaro {

namespace {

constexpr std::uint32_t kEmfHeaderRecord = 1;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr char kReplyMagic[4] = {'M', 'V', 'M', 'F'};
constexpr qint64 kReplyHeaderBytes = 16;
constexpr int kLargestSide = 16384;

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return qFromLittleEndian<std::uint32_t>(bytes.data() + at);
}

} // namespace

// The length tests come first because le32 reads four bytes without a bounds check; the furthest
// read here ends at byte 43. Shorter input falls through to None.
MetafileKind SniffMetafile(std::span<const std::uint8_t> head) {
    if (head.size() >= 88 && le32(head, 0) == kEmfHeaderRecord && le32(head, 40) == kEmfSignature) {
        return MetafileKind::Emf;
    }
    if (head.size() >= 18 &&
        (le32(head, 0) == kPlaceableKey ||
         ((head[0] == 1 || head[0] == 2) && head[1] == 0 && head[2] == 9 && head[3] == 0))) {
        return MetafileKind::Wmf;
    }
    return MetafileKind::None;
}

// The side limit alone is not enough: 16384 x 2048 takes exactly the 128 MiB budget at 4 bytes a
// pixel, while 16384 x 2049 is refused. A default QSize is -1 x -1 and fails the first test.
bool MetafileSizeAllowed(const QSize& size) {
    return size.width() >= 1 && size.height() >= 1 && size.width() <= kLargestSide &&
           size.height() <= kLargestSide &&
           qint64(size.width()) * size.height() * 4 <= kDecodeBudgetBytes;
}

// The magic and three little-endian 32-bit values, the last one 0, make 4 + 3 * 4 = 16 bytes,
// which must stay equal to kReplyHeaderBytes. A width of 256 is written as 00 01 00 00.
QByteArray MetafileReplyHeader(const QSize& size) {
    QByteArray header(kReplyMagic, 4);
    char raw[4];
    for (const int value : {size.width(), size.height(), 0}) {
        qToLittleEndian(std::uint32_t(value), raw);
        header.append(raw, 4);
    }
    return header;
}

// For 100 x 50 the reply takes 16 + 20000 = 20016 bytes. A size that is not allowed expects 0, so
// the first byte to arrive breaks the reply.
MetafileReply::MetafileReply(const QSize& size)
    : header_(MetafileReplyHeader(size)),
      expected_(MetafileSizeAllowed(size)
                    ? kReplyHeaderBytes + qint64(size.width()) * size.height() * 4
                    : 0) {}

bool MetafileReply::Append(const char* data, qint64 size) {
    // Being broken is final: the bytes kept so far are dropped and later calls end here too.
    if (broken_ || size < 0 || size > Missing()) {
        broken_ = true;
        bytes_ = QByteArray();
        return false;
    }
    const qint64 checkedBefore = std::min<qint64>(bytes_.size(), kReplyHeaderBytes);
    bytes_.append(data, qsizetype(size));
    const qint64 checkedNow = std::min<qint64>(bytes_.size(), kReplyHeaderBytes);
    // Compares only the header bytes this chunk brought. With two chunks of 10 bytes, the first
    // call checks bytes 0 to 9 and the second 10 to 15; after that the length is 0 and the
    // comparison always passes.
    if (std::memcmp(bytes_.constData() + checkedBefore, header_.constData() + checkedBefore,
                    std::size_t(checkedNow - checkedBefore)) != 0) {
        broken_ = true;
        bytes_ = QByteArray();
        return false;
    }
    if (checkedBefore < kReplyHeaderBytes && checkedNow == kReplyHeaderBytes) {
        // A right header: room for the pixels at once, and never more.
        bytes_.reserve(qsizetype(expected_));
    }
    return true;
}

qint64 MetafileReply::Missing() const {
    return broken_ ? 0 : expected_ - bytes_.size();
}

QByteArray MetafileReply::Pixels() const {
    if (broken_ || expected_ == 0 || bytes_.size() != expected_) {
        return {};
    }
    return bytes_.mid(kReplyHeaderBytes);
}

QString MetafileHelperPath() {
    return GetProgramDirectory() + QStringLiteral("/melvaro-metafile");
}

// The caller owns the returned descriptor. On a failure Descriptor closes it, which is why release
// comes only after the last step that can fail.
int MetafileMemoryFile(std::span<const std::uint8_t> bytes) {
    Descriptor fd(::memfd_create("melvaro-metafile", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.get() < 0) {
        return -1;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            return -1;
        }
        written += std::size_t(n);
    }
    // Sealed once the bytes are in, as no write is possible afterwards. The offset then goes back
    // to the start, because the helper's standard input shares it and would otherwise begin at the
    // end of the data.
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
            0 ||
        ::lseek(fd.get(), 0, SEEK_SET) != 0) {
        return -1;
    }
    const int opened = fd.get();
    fd.release();
    return opened;
}

MetafileRender::MetafileRender(int fd, const QSize& size, Done done, int deadlineMs,
                               const QString& program)
    : size_(size), done_(std::move(done)), reply_(size), process_(std::make_unique<QProcess>()),
      deadline_(std::make_unique<QTimer>()) {
    // Closes this process's copy on each way out of the constructor. The child has its own copy by
    // then, since start has already forked.
    const Descriptor input(fd);
    QProcess& process = *process_;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setInputChannelMode(QProcess::ManagedInputChannel);
    // In the child, after Qt has set up its channels: the metafile becomes
    // the helper's standard input.
    process.setChildProcessModifier([fd] {
        if (fd >= 0) {
            ::dup2(fd, STDIN_FILENO);
        }
    });
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [this] { readReply(); });
    // Output may still be waiting when the helper exits, so it is read before the reply is judged.
    QObject::connect(&process, &QProcess::finished, &process,
                     [this](int code, QProcess::ExitStatus status) {
                         readReply();
                         finish(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(&process, &QProcess::errorOccurred, &process,
                     [this](QProcess::ProcessError error) {
                         // A failed start brings no finished signal, so it is answered here. A
                         // crash or a kill does bring one and is left to that handler.
                         if (error == QProcess::FailedToStart) {
                             finish(false);
                         }
                     });
    deadline_->setSingleShot(true);
    QObject::connect(deadline_.get(), &QTimer::timeout, &process, [this] { process_->kill(); });

    if (fd < 0 || !MetafileSizeAllowed(size)) {
        // Answered from the event loop, as any other result.
        QTimer::singleShot(0, &process, [this] { finish(false); });
        return;
    }
    deadline_->start(deadlineMs);
    process.start(program, {QString::number(size.width()), QString::number(size.height())});
    process.closeWriteChannel();
}

// Disconnected before the kill, so that the finished signal it causes no longer reaches the
// half-destroyed object. The wait, of one second at most, lets the killed helper be reaped.
MetafileRender::~MetafileRender() {
    deadline_->stop();
    process_->disconnect();
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(1000);
    }
    // The process object may be inside one of its own signals.
    process_.release()->deleteLater();
}

void MetafileRender::readReply() {
    // Never more than the reply still takes, and one byte to tell that the
    // helper sends more.
    while (process_->bytesAvailable() > 0) {
        // With 20000 bytes missing, up to 20001 are read, and Append refuses the chunk if the
        // extra one is there. Each read is also capped at 1 MiB.
        const QByteArray chunk = process_->read(std::min<qint64>(reply_.Missing() + 1, 1 << 20));
        if (!reply_.Append(chunk.constData(), chunk.size())) {
            process_->kill(); // anything but a picture of the size asked for
            return;
        }
    }
}

void MetafileRender::finish(bool drawn) {
    // The first result wins: done_ is emptied before the call, so a later signal returns here.
    if (!done_) {
        return;
    }
    deadline_->stop();
    Done done = std::move(done_);
    done_ = nullptr;
    QByteArray pixels = drawn ? reply_.Pixels() : QByteArray();
    // Frees the reply's buffer before the callback runs, as Pixels has already made its own copy.
    reply_ = MetafileReply(QSize());
    // Last: the callback may destroy this object.
    done(size_, pixels);
}

} // namespace melvaro
