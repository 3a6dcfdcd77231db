// What the editor page costs against the size of an imported text and its
// longest line, on the real edit box at the page's size: the import (decoding
// and handing the text to the hidden box), showing the page with it, and a
// key typed into the middle of the longest line. Milliseconds, the median of
// several rounds. Texts longer than the import takes are measured too, to
// show where the limits come from; a row stops growing once it gets slow.
//
// Run: tests/support/run-test.sh xvfb build/default/bench/editor/bench_editor [rounds]
#include "editor/FileFailure.h"
#include "editor/ImportFile.h"
#include "editor/TextDecoding.h"
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinEdit.h"
#include "shared/TextLines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using melvaro::skin::SkinEdit;

namespace {

// The editor page's area in the main window.
const QSize kPageSize(780, 500);
// A row stops growing once a step takes longer than this.
constexpr double kGiveUpMs = 3000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()>& step) {
    QElapsedTimer clock;
    clock.start();
    step();
    return double(clock.nsecsElapsed()) / 1e6;
}

// size bytes of lines of lineLength characters: Latin words, Chinese text
// (three bytes a character) or one run without a space.
QByteArray makeText(qsizetype size, qsizetype lineLength, const char* kind) {
    QString line;
    const QString kind_ = QString::fromLatin1(kind);
    for (qsizetype i = 0; i < lineLength; ++i) {
        if (kind_ == QLatin1String("chinese")) {
            line += QChar(0x4E00 + int((i * 7919) % 20000));
        } else if (kind_ == QLatin1String("words")) {
            line += (i % 7 == 6) ? QLatin1Char(' ') : QLatin1Char(char('a' + i % 26));
        } else {
            line += QLatin1Char(char('a' + i % 26));
        }
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    QByteArray text;
    text.reserve(size + bytes.size());
    while (text.size() < size) {
        text += bytes;
    }
    text.truncate(size);
    return text;
}

struct Figures {
    double importMs = 0;
    double showMs = 0;
    double keyMs = 0;
};

Figures measure(const QByteArray& bytes, int rounds) {
    std::vector<double> imports;
    std::vector<double> shows;
    std::vector<double> keys;
    for (int round = 0; round < rounds; ++round) {
        QWidget page;
        page.resize(kPageSize);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* edit = new SkinEdit(QString(), true, &page);
        layout->addWidget(edit);
        page.show();
        if (!QTest::qWaitForWindowExposed(&page)) {
            std::fprintf(stderr, "no window\n");
            return {};
        }
        // The import runs on the Settings page: the editor is hidden.
        edit->hide();
        QApplication::processEvents();
        imports.push_back(timeMs([&] {
            edit->writeProperty(melvaro::prop::Edit::Content,
                                melvaro::editor::DecodeImportedText(bytes));
        }));
        shows.push_back(timeMs([&] {
            edit->show();
            page.repaint();
        }));
        // A key in the middle of the longest line.
        auto* text = static_cast<QPlainTextEdit*>(edit->editor());
        QTextBlock longest = text->document()->firstBlock();
        for (QTextBlock b = longest; b.isValid() && b.blockNumber() < 2; b = b.next()) {
            longest = b.length() > longest.length() ? b : longest;
        }
        QTextCursor cursor(longest);
        cursor.setPosition(longest.position() + longest.length() / 2);
        text->setTextCursor(cursor);
        text->setFocus();
        page.repaint();
        keys.push_back(timeMs([&] {
            QTest::keyClick(text, Qt::Key_M);
            page.repaint();
        }));
    }
    return {median(imports), median(shows), median(keys)};
}

void printRow(const char* kind, qsizetype size, qsizetype lineLength, const Figures& f,
              bool accepted) {
    std::printf("%-8s %10lld %10lld %10.1f %10.1f %10.1f   %s\n", kind,
                static_cast<long long>(size), static_cast<long long>(lineLength), f.importMs,
                f.showMs, f.keyMs, accepted ? "taken" : "refused");
    std::fflush(stdout);
}

bool accepted(const QByteArray& bytes) {
    if (bytes.size() > melvaro::editor::kImportLimit) {
        return false;
    }
    return melvaro::LongestLine(melvaro::editor::DecodeImportedText(bytes)) <=
           melvaro::editor::kLongestImportLine;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("import limits: %lld bytes, lines of %lld characters\n",
                static_cast<long long>(melvaro::editor::kImportLimit),
                static_cast<long long>(melvaro::editor::kLongestImportLine));
    std::printf("%-8s %10s %10s %10s %10s %10s\n", "text", "bytes", "line", "import ms", "show ms",
                "key ms");

    // Size, with ordinary lines.
    for (const char* kind : {"words", "chinese"}) {
        const qsizetype lineLength = QByteArray(kind) == "words" ? 80 : 40;
        for (qsizetype size = 256 * 1024; size <= 16 * 1024 * 1024; size *= 2) {
            const QByteArray bytes = makeText(size, lineLength, kind);
            const Figures f = measure(bytes, rounds);
            printRow(kind, size, lineLength, f, accepted(bytes));
            if (std::max({f.importMs, f.showMs, f.keyMs}) > kGiveUpMs) {
                break;
            }
        }
    }
    // The longest line: one line, the whole text.
    for (const char* kind : {"nospace", "words", "chinese"}) {
        for (qsizetype length = 16 * 1024; length <= 16 * 1024 * 1024; length *= 2) {
            const QByteArray bytes =
                makeText(length * (QByteArray(kind) == "chinese" ? 3 : 1), length, kind);
            const Figures f = measure(bytes, rounds);
            printRow(kind, bytes.size(), length, f, accepted(bytes));
            if (std::max({f.importMs, f.showMs, f.keyMs}) > kGiveUpMs) {
                break;
            }
        }
    }
    return 0;
}
