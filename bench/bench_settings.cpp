// Cost of one settings save: the main window's values written to its settings file; and
// of a key typed into a persistent field, which only notes the new value for the save
// that follows once the typing pauses, against one typed into a field that persists
// nothing.
#include "app/inipropstorage.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each save reads the file, replaces it whole and waits for the disk (fsync), so the
// wall time is the figure; the file sits beside this program, on the file system where
// growmeter would keep its own.
void BM_SaveSession(benchmark::State& state)
{
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/settings-XXXXXX"));
    const QString file = dir.filePath(QStringLiteral("growmeter.ini"));
    TForm1 form({ file, dir.filePath(QStringLiteral("growmeter.log")) });
    TIniPropStorage storage(&form, file);
    // A save follows a successful restore only; the first save creates the file.
    storage.RestoreSession();
    storage.SaveSession();
    // A file that holds the values already is not written: each save has a new path.
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        edit->setText(flip ? QStringLiteral("/srv/recorder/a.dat") : QStringLiteral("/srv/recorder/b.dat"));
        storage.SaveSession();
    }
}
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// setText as a key does it: one more or one less character at the end.
void typeInto(benchmark::State& state, QLineEdit& edit)
{
    const QString shorter = QStringLiteral("/srv/recorder/today.da");
    const QString longer = shorter + QLatin1Char('t');
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        edit.setText(flip ? longer : shorter);
    }
}

void BM_KeyInPersistentField(benchmark::State& state)
{
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/settings-XXXXXX"));
    TForm1 form({ dir.filePath(QStringLiteral("growmeter.ini")), dir.filePath(QStringLiteral("growmeter.log")) });
    typeInto(state, *form.findChild<QLineEdit*>(QStringLiteral("Edit1")));
}
BENCHMARK(BM_KeyInPersistentField)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_KeyInPlainField(benchmark::State& state)
{
    QLineEdit edit;
    typeInto(state, edit);
}
BENCHMARK(BM_KeyInPlainField)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
