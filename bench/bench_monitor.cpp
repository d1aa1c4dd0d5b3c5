// Cost of one check and of one more line in the log view as the view fills up.
#include "checkfile.h"
#include "mainwindow.h"
#include "statuslog.h"
#include "tapplication.h"

#include <QDateTime>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// The median of a few repetitions: the machine may be busy with other work.
constexpr int repetitions = 9;
constexpr int64_t checksPerRepetition = 1000;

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
BENCHMARK(BM_CheckCore)->Repetitions(repetitions)->ReportAggregatesOnly(true);

// Main windows with their log views filled to a number of lines, kept to the end: filling
// a million lines takes most of a minute, and the repetitions of the line counts run
// interleaved, so that a burst of other work on the machine does not fall on one count.
struct FilledForm
{
    std::unique_ptr<TForm1> form;
    double bytesPerLine = 0;
};
std::map<int64_t, FilledForm> filledForms;

// The windows' settings and log files, in a folder of the bench's own.
FileLocations scratchFiles()
{
    static QTemporaryDir dir;
    return { dir.filePath(QStringLiteral("growmeter.ini")), dir.filePath(QStringLiteral("growmeter.log")) };
}

QPlainTextEdit* memoOf(TForm1& form) { return form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")); }

// The line counts the view is measured at.
constexpr int64_t lineCounts[] = { 0, 100000, 1000000 };

// Filled always in the same order, smallest first, whichever count is asked for first:
// what a fill adds to the resident memory depends on what the heap held before it.
FilledForm& formWithLines(int64_t lines, const QString& sample)
{
    for (const int64_t count : lineCounts) {
        FilledForm& filled = filledForms[count];
        if (count > lines || filled.form)
            continue;
        filled.form = std::make_unique<TForm1>(scratchFiles());
        QPlainTextEdit* memo = memoOf(*filled.form);
        const long before = residentBytes();
        for (int64_t i = 0; i < count; ++i)
            memo->appendPlainText(sample);
        filled.bytesPerLine = count > 0 ? double(residentBytes() - before) / double(count) : 0;
        // Shown, as in use: a hidden view that was never shown has a viewport of 98x28 pixels.
        filled.form->show();
        QCoreApplication::processEvents();
    }
    return filledForms.at(lines);
}

// Takes the view back to its first lines, so that every repetition starts from the same count.
void keepFirstLines(QPlainTextEdit* memo, int64_t lines)
{
    if (lines == 0) {
        memo->clear();
        return;
    }
    QTextCursor cursor(memo->document()->findBlockByNumber(int(lines - 1)));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

QString watchedFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("watched.log"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'x'));
    return path;
}

const QString sampleLine = QStringLiteral("2015/07/29 09:05:07:042 size:4096 delta:0 - Could be a problem");

// One whole check through the shown main window (view append included) with N lines
// already in the log view, the repaint it causes left for later; also reports the
// view's memory per line, from the resident memory that filling it took.
void BM_CheckWithLinesInView(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = watchedFile(dir);
    FilledForm& filled = formWithLines(state.range(0), sampleLine);
    for (auto _ : state)
        filled.form->CheckFile(path);
    // The timer stops with the loop.
    QCoreApplication::processEvents();
    keepFirstLines(memoOf(*filled.form), state.range(0));
    QCoreApplication::processEvents();
    if (state.range(0) > 0)
        state.counters["bytes_per_line"] = filled.bytesPerLine;
    state.counters["line_chars"] = double(sampleLine.size());
}
BENCHMARK(BM_CheckWithLinesInView)
    ->Arg(lineCounts[0])
    ->Arg(lineCounts[1])
    ->Arg(lineCounts[2])
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(checksPerRepetition)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

// The same check followed by the repaint it causes (on the offscreen platform: the
// window's pixels, without their way to a display).
void BM_CheckAndRepaint(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = watchedFile(dir);
    FilledForm& filled = formWithLines(state.range(0), sampleLine);
    for (auto _ : state) {
        filled.form->CheckFile(path);
        QCoreApplication::processEvents();
    }
    keepFirstLines(memoOf(*filled.form), state.range(0));
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CheckAndRepaint)
    ->Arg(lineCounts[0])
    ->Arg(lineCounts[2])
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(checksPerRepetition / 4)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // Interleaved repetitions unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    filledForms.clear();
    return 0;
}
