// Cost of one check and of one more line in the log view as the view fills up.
#include "checkfile.h"
#include "mainwindow.h"
#include "statuslog.h"
#include "tapplication.h"

#include <QDateTime>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The core of one check: both file queries, the verdict message and the log line.
void BM_CheckCore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watched.log"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'x'));
    f.close();
    qint64 lastSize = 0;
    CheckContext context;
    QString line;
    context.logMessage = [&](const QString& m) { line = logLine(QDateTime::currentDateTime(), Separators(), m); };
    context.showVerdict = [](Verdict) {};
    context.executeCommandTicked = [] { return false; };
    context.runCommand = [] {};
    for (auto _ : state) {
        CheckFile(path, lastSize, context);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_CheckCore);

// One whole check through the main window (view append included) with N lines
// already in the log view; also reports the view's memory per line.
void BM_CheckWithLinesInView(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watched.log"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'x'));
    f.close();

    TForm1 form;
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    const QString sample = QStringLiteral("2015/07/29 09:05:07:042 size:4096 delta:0 - Could be a problem");
    const long before = residentBytes();
    for (int64_t i = 0; i < state.range(0); ++i)
        memo->appendPlainText(sample);
    const long after = residentBytes();
    for (auto _ : state)
        form.CheckFile(path);
    if (state.range(0) > 0)
        state.counters["bytes_per_line"] = double(after - before) / double(state.range(0));
    state.counters["line_chars"] = double(sample.size());
}
BENCHMARK(BM_CheckWithLinesInView)->Arg(0)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
