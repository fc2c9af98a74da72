// The yardstick for the program's start and memory: a bare Qt application
// with one empty window and its event loop, nothing else. With
// TARVO_QUIT_AT_IDLE set it reports its first idle moment as the program does
// and quits. It is the toolkit itself rather than our layer over it, so it
// lives here, the one folder that sees the toolkit (the start-up benchmark
// builds and runs it).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <unistd.h>

namespace {

long ResidentKiB() {
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    // The size the program's main window opens at (1,244 x 700 unless the
    // screen is smaller): each side then holds one window buffer of the same size.
    const QRect screen = app.primaryScreen()->geometry();
    window.resize(std::min(1244, screen.width()), std::min(700, screen.height()));
    window.show();
    if (const char* q = std::getenv("TARVO_QUIT_AT_IDLE"); q && *q && *q != '0') {
        auto* d = QAbstractEventDispatcher::instance();
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, &app, [] {
            static bool done = false;
            if (std::exchange(done, true)) return;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first idle at %lld ns, %ld KiB resident\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, ResidentKiB());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
