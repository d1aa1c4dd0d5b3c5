// A year at the default interval: 31,536,000 entries of a recorder's file (RealisticChecks
// in benchutil.h) in the log view of the shown main window. The first and the last
// `window` checks are whole checks through the window (TForm1::CheckFile on a file made
// to the size the check finds, each check followed by its repaint). The entries between
// them, stamped with their own second, go into the view's document as each check's entry
// does (LogDocument::appendEntry), with the window hidden meanwhile, as in the tray, or
// with `through_view` 1 shown; the events are processed every 60th entry. A whole
// year through CheckFile would take over an hour of CPU, and through the shown window
// some twenty minutes, in work whose cost does not depend on the lines (the bench shows
// it flat); what grows with the year is the store. Prints the resident memory of the
// whole program at the end and the cost of the first checks against the last.
//
//   bench_year [entries] [window] [through_view]
//   bench_year --store [entries]    the line store alone, without a window
#include "app/logview/logview.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"
#include "bench/benchutil.h"
#include "bench/formcheck.h"
#include "logstore/linestore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <vector>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The median of the checks' times: a one-off (the first layout, the view catching up
// with the lines fed to its store) would move the mean of a thousand.
double median(std::vector<double> values)
{
    const auto middle = values.begin() + qsizetype(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double mib(double bytes) { return bytes / 1048576; }

double peakResidentMib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

int storeAlone(qint64 entries)
{
    const size_t heapBefore = heapInUse();
    const long residentBefore = residentBytes();
    QElapsedTimer total;
    total.start();
    LineStore store;
    RealisticChecks checks;
    for (qint64 i = 0; i < entries; ++i)
        store.appendLine(checks.nextLine());
    const double seconds = double(total.elapsed()) / 1000;
    const LineStore::Stats stats = store.stats();
    const double heapPerLine = double(heapInUse() - heapBefore) / double(entries);
    const double residentPerLine = double(residentBytes() - residentBefore) / double(entries);
    // A cold chunk made back, as a jump to a far line does: 200 lines spread over the text.
    constexpr int reads = 200;
    const qint64 apart = std::max<qint64>(1, entries / reads);
    const double before = cpuSeconds();
    for (qint64 line = 0; line < entries; line += apart)
        store.line(line);
    const double readUs = (cpuSeconds() - before) / double((entries + apart - 1) / apart) * 1e6;
    std::printf("entries=%lld seconds=%.1f chunks=%lld packed_bytes_per_line=%.2f heap_bytes_per_line=%.2f "
                "resident_bytes_per_line=%.2f peak_rss_mib=%.1f cold_line_us=%.1f\n",
        static_cast<long long>(entries), seconds, static_cast<long long>(stats.chunks),
        double(stats.packedBytes) / double(entries), heapPerLine, residentPerLine, peakResidentMib(), readUs);
    return store.lineCount() == entries ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--store") == 0)
        return storeAlone(argc > 2 ? std::atoll(argv[2]) : 31536000);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const qint64 entries = argc > 1 ? std::atoll(argv[1]) : 31536000;
    const qint64 window = argc > 2 ? std::atoll(argv[2]) : 1000;
    const bool throughView = argc > 3 && std::atoi(argv[3]) != 0;
    constexpr qint64 repaintEvery = 60;
    if (window < 1 || entries < 2 * window)
        return 1;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watched.dat"));
    QFile watched(path);
    if (!watched.open(QIODevice::WriteOnly))
        return 1;
    watched.close();
    AnswerWait wait;
    TForm1 form({ dir.filePath(QStringLiteral("growmeter.ini")), dir.filePath(QStringLiteral("growmeter.log")) },
        nullptr, wait.probe());
    form.show();
    QCoreApplication::processEvents();
    LogDocument& document = form.findChild<LogView*>(QStringLiteral("Memo1"))->document();
    const long residentAtStart = residentBytes();
    const size_t heapAtStart = heapInUse();
    RealisticChecks checks;

    // One whole check through the window, on the file made as the next check finds it
    // (a sparse file of the size, or none).
    auto check = [&](std::vector<double>& cpu, std::vector<double>& paint) {
        const RealisticChecks::Check next = checks.nextCheck();
        if (next.size < 0) {
            QFile::remove(path);
        } else {
            if (!watched.exists()) {
                if (!watched.open(QIODevice::WriteOnly))
                    std::exit(1);
                watched.close();
            }
            if (!watched.resize(next.size))
                std::exit(1);
        }
        const double before = cpuSeconds();
        checkAndWait(form, wait, path);
        const double between = cpuSeconds();
        QCoreApplication::processEvents();
        cpu.push_back(between - before);
        paint.push_back(cpuSeconds() - between);
    };

    QElapsedTimer total;
    total.start();
    std::vector<double> firstCpu, firstPaint, lastCpu, lastPaint;
    for (qint64 i = 0; i < window; ++i)
        check(firstCpu, firstPaint);
    const double residentAfterFirst = double(residentBytes());
    if (!throughView)
        form.hide();
    for (qint64 i = window; i < entries - window; ++i) {
        document.appendEntry(checks.nextLine());
        // The event loop's turn, which takes the view's queued work (and, while the
        // window is shown, repaints it); without it that work piles up.
        if (i % repaintEvery == 0)
            QCoreApplication::processEvents();
    }
    if (!throughView) {
        form.show();
        QCoreApplication::processEvents();
    }
    for (qint64 i = entries - window; i < entries; ++i)
        check(lastCpu, lastPaint);
    const double seconds = double(total.elapsed()) / 1000;

    const LineStore::Stats stats = document.store().stats();
    const qint64 lines = document.lineCount();
    std::printf("entries=%lld through_view=%d window=%lld lines=%lld seconds=%.1f rss_start_mib=%.1f "
                "rss_first_mib=%.1f rss_end_mib=%.1f peak_rss_mib=%.1f rss_added_mib=%.1f heap_added_mib=%.1f "
                "store_bytes_per_line=%.2f first_cpu_us=%.1f last_cpu_us=%.1f first_paint_us=%.1f "
                "last_paint_us=%.1f first_cpu_mean_us=%.1f last_cpu_mean_us=%.1f first_paint_mean_us=%.1f "
                "last_paint_mean_us=%.1f\n",
        static_cast<long long>(entries), throughView ? 1 : 0, static_cast<long long>(window),
        static_cast<long long>(lines), seconds, mib(double(residentAtStart)), mib(residentAfterFirst),
        mib(double(residentBytes())), peakResidentMib(), mib(double(residentBytes() - residentAtStart)),
        mib(double(heapInUse() - heapAtStart)), double(stats.packedBytes) / double(lines), median(firstCpu) * 1e6,
        median(lastCpu) * 1e6, median(firstPaint) * 1e6, median(lastPaint) * 1e6, mean(firstCpu) * 1e6,
        mean(lastCpu) * 1e6, mean(firstPaint) * 1e6, mean(lastPaint) * 1e6);
    return lines == entries ? 0 : 1;
}
