// Writes the metafile fuzzers' seed inputs with the tests' own fixture
// writers: filled EMF and WMF pictures of a few sizes for the structure
// checks and the helper, and helper replies (whole, short, of another
// size) for the reply reader.
//
//   write_metafile_seeds <metafile folder> <reply folder>
#include "shared/MetafileRender.h"
#include "support/Metafiles.h"

#include <QDir>
#include <QFile>
#include <QSize>
#include <cstdio>

namespace {

bool write(const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A reply input: width and height bytes (the reader adds 1), the piece
// size byte, then the helper's reply.
QByteArray replyInput(const QSize& asked, int piece, const QByteArray& reply) {
    return QByteArray(1, char(asked.width() - 1)) + char(asked.height() - 1) + char(piece - 1) +
           reply;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || !QDir().mkpath(QString::fromLocal8Bit(argv[1])) ||
        !QDir().mkpath(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "usage: write_metafile_seeds <metafile folder> <reply folder>\n");
        return 2;
    }
    const QString metafiles = QString::fromLocal8Bit(argv[1]);
    const QString replies = QString::fromLocal8Bit(argv[2]);
    const QColor colour(0x20, 0x80, 0x40);
    bool ok = true;
    for (const QSize& size : {QSize(120, 80), QSize(40, 20), QSize(1, 1)}) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        ok = ok && write(metafiles, name + QStringLiteral(".emf"),
                         melvaro::test::filledEmf(size.width(), size.height(), colour));
        ok = ok && write(metafiles, name + QStringLiteral(".wmf"),
                         melvaro::test::filledWmf(size.width(), size.height(), colour));
    }
    const QSize asked(8, 6);
    const QByteArray whole =
        melvaro::MetafileReplyHeader(asked) + QByteArray(8 * 6 * 4, char(0x7F));
    ok = ok && write(replies, QStringLiteral("whole"), replyInput(asked, 64, whole));
    ok = ok && write(replies, QStringLiteral("bytewise"), replyInput(asked, 1, whole));
    ok = ok && write(replies, QStringLiteral("short"), replyInput(asked, 256, whole.chopped(5)));
    ok = ok && write(replies, QStringLiteral("long"), replyInput(asked, 7, whole + "x"));
    ok = ok && write(replies, QStringLiteral("other size"), replyInput(QSize(6, 8), 32, whole));
    return ok ? 0 : 1;
}
