// A month at the default interval: TForm1::CheckFile 2,592,000 times (30 days of
// 1-second ticks) on a file that grows at one check and stays at the next, with the
// main window shown and repainted. Prints the peak resident memory of the whole
// program at the end and the cost of the last 1,000 checks against the first 1,000.
//
//   bench_month [checks] [repaint every n-th check]
#include "app/logview/logview.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"
#include "bench/benchutil.h"
#include "bench/formcheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const qint64 checks = argc > 1 ? std::atoll(argv[1]) : 2592000;
    const qint64 repaintEvery = argc > 2 ? std::max(1LL, std::atoll(argv[2])) : 1;
    constexpr qint64 window = 1000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watched.dat"));
    QFile watched(path);
    if (!watched.open(QIODevice::WriteOnly) || watched.write(QByteArray(4096, 'x')) != 4096)
        return 1;
    watched.close();
    AnswerWait wait;
    TForm1 form({ dir.filePath(QStringLiteral("growmeter.ini")), dir.filePath(QStringLiteral("growmeter.log")) },
        nullptr, wait.probe());
    form.show();
    QCoreApplication::processEvents();
    const long residentAtStart = residentBytes();
    const size_t heapAtStart = heapInUse();

    QElapsedTimer total;
    total.start();
    double firstWall = 0, firstCpu = 0, lastWall = 0, lastCpu = 0;
    for (qint64 i = 0; i < checks; ++i) {
        // Grows at one check, stays at the next.
        if (i % 2 == 0) {
            if (!watched.open(QIODevice::Append) || watched.write("x", 1) != 1)
                return 1;
            watched.close();
        }
        const bool timed = i < window || i >= checks - window;
        const qint64 wallBefore = timed ? total.nsecsElapsed() : 0;
        const double cpuBefore = timed ? cpuSeconds() : 0;
        checkAndWait(form, wait, path);
        if (i % repaintEvery == 0)
            QCoreApplication::processEvents();
        if (timed) {
            const double wall = double(total.nsecsElapsed() - wallBefore) * 1e-9;
            const double cpu = cpuSeconds() - cpuBefore;
            (i < window ? firstWall : lastWall) += wall;
            (i < window ? firstCpu : lastCpu) += cpu;
        }
    }
    const double seconds = double(total.elapsed()) / 1000;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const qint64 lines = form.findChild<LogView*>(QStringLiteral("Memo1"))->document().lineCount();
    std::printf("checks=%lld repaint_every=%lld lines=%lld seconds=%.1f peak_rss_mib=%.1f rss_added_mib=%.1f "
                "heap_added_mib=%.1f first_us=%.1f last_us=%.1f first_cpu_us=%.1f last_cpu_us=%.1f\n",
        static_cast<long long>(checks), static_cast<long long>(repaintEvery), static_cast<long long>(lines), seconds,
        double(usage.ru_maxrss) / 1024, double(residentBytes() - residentAtStart) / 1048576,
        double(heapInUse() - heapAtStart) / 1048576, firstWall / window * 1e6, lastWall / window * 1e6,
        firstCpu / window * 1e6, lastCpu / window * 1e6);
    return lines == checks ? 0 : 1;
}
