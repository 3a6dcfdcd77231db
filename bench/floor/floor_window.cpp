// The floor of the program's stack: one Qt WebEngine view showing one page,
// with the process set-up the program uses (software compositing, no GL
// integration; the engine's flags come from the environment the benchmark
// hands down), and nothing else. Linked with Qt only.
//
//   bench_floor_window <address> [minimize after ms]
//
// Prints "loaded <ms>" when the page has loaded, in wall-clock milliseconds
// since the epoch, so a benchmark can time the start from before it ran
// the program.
#include <QApplication>
#include <QDateTime>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <address> [minimize after ms]\n", argv[0]);
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", QByteArray("none"));
    }
    QApplication app(argc, argv);
    QWebEngineView view;
    // Plays without a click, as the program's music pages do.
    view.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view.resize(810, 616);
    bool reported = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&](bool) {
        if (!reported) {
            reported = true;
            std::printf("loaded %lld\n",
                        static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
        }
    });
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    if (argc > 2) {
        QTimer::singleShot(QString::fromLocal8Bit(argv[2]).toInt(), &view,
                           [&view] { view.showMinimized(); });
    }
    return QApplication::exec();
}
