// Cost of one check and of the log view as it fills up: the view of today (LogView on
// its LineStore) against the QPlainTextEdit it replaced, in one run.
#include "app/logview/logview.h"
#include "app/logview/motion.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"
#include "bench/benchutil.h"
#include "bench/formcheck.h"
#include "common/serialworker.h"
#include "logstore/linestore.h"
#include "monitor/checkfile.h"
#include "monitor/filequery.h"
#include "monitor/statuslog.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The median of a few repetitions: the machine may be busy with other work.
constexpr int repetitions = 9;
constexpr int64_t checksPerRepetition = 1000;

enum View : int64_t { plainTextEdit = 0, logView = 1 };

// The hop to a query's thread as it was before the check asked once and reused its
// slot: a task made per query (the probe, a shared mailbox and the path copied into it)
// on a SerialWorker, the existence and the size queries one after the other, and the
// answer brought back by QMetaObject::invokeMethod. Kept to be measured against today's.
class HopBefore
{
public:
    FileState check(const QString& path)
    {
        FileState result;
        m_worker.post([probe = m_probe, mailbox = m_mailbox, path, receiver = &m_receiver, &result] {
            const FileState state = probe(path);
            std::lock_guard lock(mailbox->mutex);
            QMetaObject::invokeMethod(
                receiver, [state, &result] { result = state; }, Qt::QueuedConnection);
        });
        m_worker.waitForIdle(std::chrono::seconds(10));
        QCoreApplication::sendPostedEvents(&m_receiver, QEvent::MetaCall);
        return result;
    }

private:
    struct Mailbox
    {
        std::mutex mutex;
    };
    std::function<FileState(const QString&)> m_probe = twoQueries;
    std::shared_ptr<Mailbox> m_mailbox = std::make_shared<Mailbox>();
    QObject m_receiver;
    SerialWorker m_worker { 1 };

    static FileState twoQueries(const QString& path)
    {
        if (!watchedFileExists(path))
            return {};
        return { true, watchedFileSize(path) };
    }
};

enum CheckWay : int64_t {
    here = 0, // the query on the bench's own thread: the synchronous check
    ownThread = 1, // today's FileQuery, its answer taken in as the event loop would
    hopBefore = 2, // the hop as it was (HopBefore)
    hereTwoQueries = 3, // the synchronous check as it was: existence, then size
    bareHandOff = 4, // a thread woken with a condition variable and waited for: no check at all
};

// The core of one check: the file's query, the verdict message and the log line.
void BM_CheckCore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watched.log"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'x'));
    f.close();
    qint64 lastSize = 0;
    QString line;
    // The check's end without a window: the log line, and the size for the next check.
    const auto checkEnd = [&](const FileState& found) {
        const CheckResult result = checkGrowth(found, lastSize);
        line = logLine(QDateTime::currentDateTime(), Separators(), result.message);
        lastSize = result.size;
    };
    AnswerWait wait;
    FileQuery query(nullptr, wait.probe());
    FileState answer;
    QObject::connect(&query, &FileQuery::answered, [&](const FileState& found) { answer = found; });
    HopBefore before;
    // The floor of any hop: a thread that sleeps until it is woken, and wakes this one.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable back;
    int64_t asked = 0, answered = 0;
    bool stop = false;
    std::thread handOff;
    if (state.range(0) == bareHandOff) {
        handOff = std::thread([&] {
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait(lock, [&] { return stop || asked > answered; });
                if (stop)
                    return;
                answered = asked;
                lock.unlock();
                back.notify_one();
                lock.lock();
            }
        });
    }
    for (auto _ : state) {
        switch (state.range(0)) {
        case here:
            checkEnd(probeFile(path));
            break;
        case ownThread:
            query.ask(path);
            wait.take(query, std::chrono::seconds(10));
            checkEnd(answer);
            // The event loop's pass ends by clearing its list of delivered events. Left
            // out, the list would grow by one at every check here and be searched at
            // every answer: a cost of the bench alone, which made the hop look some
            // times dearer than it is.
            QCoreApplication::sendPostedEvents();
            break;
        case hopBefore:
            checkEnd(before.check(path));
            QCoreApplication::sendPostedEvents();
            break;
        case hereTwoQueries:
            checkEnd(watchedFileExists(path) ? FileState { true, watchedFileSize(path) } : FileState());
            break;
        case bareHandOff: {
            std::unique_lock lock(mutex);
            ++asked;
            lock.unlock();
            wake.notify_one();
            lock.lock();
            back.wait(lock, [&] { return answered == asked; });
            break;
        }
        }
        benchmark::DoNotOptimize(line);
    }
    if (handOff.joinable()) {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_one();
        handOff.join();
    }
}
// The CPU time of the whole process, so that the query's thread counts too.
BENCHMARK(BM_CheckCore)
    ->ArgName("way")
    ->DenseRange(here, bareHandOff)
    ->MeasureProcessCPUTime()
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

// The windows' settings and log files, in a folder of the bench's own.
FileLocations scratchFiles()
{
    static QTemporaryDir dir;
    return { dir.filePath(QStringLiteral("growmeter.ini")), dir.filePath(QStringLiteral("growmeter.log")) };
}

// The log view the program had before: a QPlainTextEdit as its layout declared it, and
// its append, caret and scrolling as TForm1::LogMessage did them.
QPlainTextEdit* oldView(QWidget* parent, QRect geometry)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setGeometry(geometry);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setUndoRedoEnabled(false);
    memo->setTabChangesFocus(true);
    return memo;
}

void oldAppend(QPlainTextEdit* memo, const QString& line)
{
    memo->appendPlainText(line);
    const QTextCursor caret = memo->textCursor();
    if (!caret.atEnd() || caret.hasSelection())
        memo->moveCursor(QTextCursor::End);
    if (memo->horizontalScrollBar()->maximum() > 0)
        memo->ensureCursorVisible();
    else
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

// A main window whose log view holds a number of lines, kept to the end of the run:
// filling takes time, and the repetitions run interleaved, so that a burst of other
// work on the machine does not fall on one case.
struct FilledForm
{
    AnswerWait wait;
    std::unique_ptr<TForm1> form;
    QPlainTextEdit* old = nullptr;
    LogView* memo = nullptr;
    qint64 lastSize = 0;
    double bytesPerLine = 0;
    double residentPerLine = 0;

    // One check: TForm1::CheckFile for today's view; for the old one, the same steps
    // that TForm1::CheckFile took with it.
    void check(const QString& path)
    {
        if (!old) {
            checkAndWait(*form, wait, path);
            return;
        }
        const CheckResult result = checkGrowth(probeFile(path), lastSize);
        oldAppend(old, logLine(QDateTime::currentDateTime(), Separators(), result.message));
        (void)form->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked();
        if (!result.verdict)
            return;
        const bool good = *result.verdict == Verdict::Good;
        QPalette palette = form->palette();
        palette.setColor(QPalette::Window, good ? QColor(0, 128, 0) : QColor(255, 0, 0));
        form->setPalette(palette);
        form->setAutoFillBackground(true);
        form->setWindowTitle(good ? QStringLiteral("GOOD :)") : QStringLiteral("BAD :("));
        if (!good)
            (void)form->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isChecked();
        lastSize = result.size;
    }
    QAbstractScrollArea* view() const { return old ? static_cast<QAbstractScrollArea*>(old) : memo; }
};
std::map<std::pair<int64_t, int64_t>, FilledForm> filledForms;

// The cases, in the order they are filled: what a fill adds to the resident memory
// depends on what the heap held before it, so the order is always the same.
const std::pair<int64_t, int64_t> fillOrder[]
    = { { logView, 0 }, { logView, 1000000 }, { logView, 10000000 }, { plainTextEdit, 0 }, { plainTextEdit, 1000000 } };

FilledForm& formWith(int64_t view, int64_t lines)
{
    for (const auto& key : fillOrder) {
        FilledForm& filled = filledForms[key];
        if (!filled.form) {
            filled.form = std::make_unique<TForm1>(scratchFiles(), nullptr, filled.wait.probe());
            filled.memo = filled.form->findChild<LogView*>(QStringLiteral("Memo1"));
            if (key.first == plainTextEdit) {
                filled.old = oldView(filled.memo->parentWidget(), filled.memo->geometry());
                filled.memo->hide();
            }
            const size_t before = heapInUse();
            const long residentBefore = residentBytes();
            for (int64_t i = 0; i < key.second; ++i) {
                if (filled.old)
                    filled.old->appendPlainText(sampleLogLine(i));
                else
                    filled.memo->document().appendEntry(sampleLogLine(i));
                // The program's event loop runs between two lines; without it, the
                // scroll areas' queued updates would pile up here.
                if (i % 1000 == 999)
                    QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
            if (key.second > 0) {
                filled.bytesPerLine = double(heapInUse() - before) / double(key.second);
                filled.residentPerLine = double(residentBytes() - residentBefore) / double(key.second);
            }
            // Shown, as in use: a view that was never shown has a viewport of 98x28 pixels.
            filled.form->show();
            QCoreApplication::processEvents();
        }
        if (key == std::pair(view, lines))
            return filled;
    }
    std::abort();
}

// Takes the view back to its first lines, so that every repetition starts from the same
// count. Today's view is trimmed as a user would do it: select and delete.
void keepFirstLines(FilledForm& filled, qint64 lines)
{
    if (filled.old) {
        if (lines == 0) {
            filled.old->clear();
            return;
        }
        QTextCursor cursor(filled.old->document()->findBlockByNumber(int(lines - 1)));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }
    LogView* memo = filled.memo;
    const TextPosition end { memo->document().lineCount() - 1, qsizetype(1) << 40 };
    memo->document().setCaret(lines == 0 ? TextPosition {} : TextPosition { lines - 1, qsizetype(1) << 40 });
    memo->document().setCaret(end, true);
    QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(memo, &remove);
}

QString watchedFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("watched.log"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'x'));
    return path;
}

// The checks run in every filled case.
void viewsAndLogLengths(benchmark::internal::Benchmark* benchmark)
{
    for (const auto& [view, lines] : fillOrder)
        benchmark->Args({ view, lines });
}

// One whole check through the shown main window, view append included, with N lines
// already in the log view; the repaint it causes is left for later. Also reports the
// view's memory per line: the heap memory that filling it took (fills run one after
// the other, and one may reuse memory that an earlier one gave back), and the resident.
void BM_Check(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = watchedFile(dir);
    FilledForm& filled = formWith(state.range(0), state.range(1));
    for (auto _ : state)
        filled.check(path);
    QCoreApplication::processEvents();
    keepFirstLines(filled, state.range(1));
    QCoreApplication::processEvents();
    if (state.range(1) > 0) {
        state.counters["bytes_per_line"] = filled.bytesPerLine;
        state.counters["resident_per_line"] = filled.residentPerLine;
    }
}
BENCHMARK(BM_Check)
    ->Apply(viewsAndLogLengths)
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
    FilledForm& filled = formWith(state.range(0), state.range(1));
    for (auto _ : state) {
        filled.check(path);
        QCoreApplication::processEvents();
    }
    keepFirstLines(filled, state.range(1));
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CheckAndRepaint)
    ->Apply(viewsAndLogLengths)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(checksPerRepetition / 4)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

// The user drags the scroll bar to somewhere in the middle of the log: the first paint
// there. Every jump lands on lines not painted for a long while.
void BM_JumpAndPaint(benchmark::State& state)
{
    FilledForm& filled = formWith(state.range(0), state.range(1));
    QScrollBar* bar = filled.view()->verticalScrollBar();
    QRandomGenerator random(17);
    for (auto _ : state) {
        bar->setValue(int(bar->maximum() / 4 + random.bounded(bar->maximum() / 2)));
        filled.view()->viewport()->repaint();
    }
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
}
BENCHMARK(BM_JumpAndPaint)
    ->Args({ logView, 1000000 })
    ->Args({ logView, 10000000 })
    ->Args({ plainTextEdit, 1000000 })
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

// A word move over a long run of punctuation ("x ", 200,000 dashes, " y"), as Ctrl+Right
// from the run's start, Ctrl+Left from its end and a double click in its middle ask it:
// the cost must follow the distance moved.
void BM_WordMove(benchmark::State& state)
{
    constexpr qsizetype run = 200000;
    LineStore store;
    store.appendLine(QStringLiteral("x ") + QString(run, QLatin1Char('-')) + QStringLiteral(" y"));
    // Past the run and the blank after it; back to the run's start; the run's end.
    const qsizetype expected[] = { 2 + run + 1, 2, 2 + run };
    TextPosition reached;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            reached = motion::nextWord(store, { 0, 2 });
            break;
        case 1:
            reached = motion::previousWord(store, { 0, 2 + run });
            break;
        default:
            reached = motion::wordAt(store, { 0, 2 + run / 2 }).second;
            break;
        }
        benchmark::DoNotOptimize(reached);
    }
    if (reached.column != expected[state.range(0)])
        state.SkipWithError("the move stopped elsewhere");
}
BENCHMARK(BM_WordMove)->ArgName("move")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The line store alone, with and without compressing its cold chunks: the heap memory
// it holds, per line, index included. (Heap in use, not resident memory: this case may
// run after others have left freed memory behind.)
void BM_StoreMemory(benchmark::State& state)
{
    LineStore::Options options;
    options.compress = state.range(0) != 0;
    double perLine = 0;
    double residentPerLine = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        const long residentBefore = residentBytes();
        auto store = std::make_unique<LineStore>(options);
        for (int64_t i = 0; i < state.range(1); ++i)
            store->appendLine(sampleLogLine(i));
        perLine = double(heapInUse() - before) / double(state.range(1));
        residentPerLine = double(residentBytes() - residentBefore) / double(state.range(1));
        benchmark::DoNotOptimize(store->lineCount());
    }
    state.counters["bytes_per_line"] = perLine;
    state.counters["resident_per_line"] = residentPerLine;
}
BENCHMARK(BM_StoreMemory)
    ->Args({ 0, 1000000 })
    ->Args({ 0, 10000000 })
    ->Args({ 1, 1000000 })
    ->Args({ 1, 10000000 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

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
