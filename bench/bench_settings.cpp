// Cost of one settings save: the main window's values written to its settings file.
#include "app/inipropstorage.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"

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
    for (auto _ : state)
        storage.SaveSession();
}
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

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
