// Reading a 1000-record data file in both shapes and saving it, beside a floor
// that reads and writes the same bytes with no parsing.
#include "store/datafile.h"
#include "store/scheduletext.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Records = 1000;

// The data file the benchmarks share: 1000 events with texts of realistic length, written once by
// the same DataFile::save that is measured below.
struct Fixture
{
    Fixture()
    {
        path = dir.path() + QStringLiteral("/qmlaunch.dat");
        TEventArray table;
        for (int i = 0; i < Records; ++i) {
            auto e = std::make_unique<TEvent>();
            e->Desc.assign(QStringLiteral("Event number %1 with a longer description").arg(i));
            e->Time.assign(QStringLiteral("08:00:00"));
            e->FileName.assign(QStringLiteral("/usr/local/bin/program-%1").arg(i));
            e->Params.assign(QStringLiteral("--flag \"quoted argument\" %1").arg(i));
            for (int d = 1; d <= 7; d += 2)
                e->Days[size_t(d)] = 1; // four days: the split shape has 4000 entries
            table.append(std::move(e));
        }
        DataFile::save(path, table);
    }
    // Removes the directory, with the files the save benchmarks add to it, when the fixture is
    // destroyed.
    QTemporaryDir dir;
    QString path;
};

// Built at the first call and kept until the program ends, so the benchmarks work on the same
// bytes.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_FloorReadBytes(benchmark::State &state)
{
    for (auto _ : state) {
        QFile f(fixture().path);
        f.open(QIODevice::ReadOnly);
        QByteArray all = f.readAll();
        // Keeps the compiler from dropping a result nobody uses.
        benchmark::DoNotOptimize(all.data());
    }
}
BENCHMARK(BM_FloorReadBytes);

void BM_ReadStoredShape(benchmark::State &state)
{
    TEventArray table;
    for (auto _ : state) {
        DataFile::read(fixture().path, false, table);
        benchmark::DoNotOptimize(table.count());
    }
}
BENCHMARK(BM_ReadStoredShape);

// Same file as the stored shape, but an event is entered once per marked day: days 1, 3, 5 and 7
// make 4000 entries of 1000 records.
void BM_ReadSplitShape(benchmark::State &state)
{
    TEventArray table;
    for (auto _ : state) {
        DataFile::read(fixture().path, true, table);
        benchmark::DoNotOptimize(table.count());
    }
}
BENCHMARK(BM_ReadSplitShape);

// The bytes are read before the loop, so only writing and the final commit are timed.
void BM_FloorSaveBytes(benchmark::State &state)
{
    QFile f(fixture().path);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    const QString target = fixture().dir.path() + QStringLiteral("/floor.dat");
    for (auto _ : state) {
        QSaveFile out(target);
        out.open(QIODevice::WriteOnly);
        out.write(all);
        out.commit();
    }
}
BENCHMARK(BM_FloorSaveBytes);

// Saves to a file of its own, leaving the fixture's data file as it was for the other benchmarks.
void BM_Save(benchmark::State &state)
{
    TEventArray table;
    DataFile::read(fixture().path, false, table);
    const QString target = fixture().dir.path() + QStringLiteral("/saved.dat");
    for (auto _ : state)
        DataFile::save(target, table);
}
BENCHMARK(BM_Save);

} // namespace


// The same schedule as text: written (--export) and read back (--import, --check).
void BM_FormatText(benchmark::State &state)
{
    TEventArray table;
    DataFile::read(fixture().path, false, table);
    for (auto _ : state) {
        QByteArray text = ScheduleText::format(table);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_FormatText);

void BM_ParseText(benchmark::State &state)
{
    TEventArray table;
    DataFile::read(fixture().path, false, table);
    // Formatted once outside the loop, so the timing covers parsing alone, on a text that the
    // formatter itself produced.
    const QByteArray text = ScheduleText::format(table);
    for (auto _ : state) {
        // Each round parses into an empty table, so building and freeing the 1000 events is part
        // of the figure.
        TEventArray back;
        benchmark::DoNotOptimize(ScheduleText::parse(text, back).size());
    }
}
BENCHMARK(BM_ParseText);

BENCHMARK_MAIN();
