// Saves tables to a data file for the fault tests, in a process of its own so
// a test can kill it mid-save or run it with limits or another user.
//
//   savefault_tool loop PATH RECORDS   save generation 1, 2, 3 ... until killed,
//                                      printing "saved G" after each
//   savefault_tool once PATH RECORDS G save generation G once; on failure print
//                                      the error and exit 1
//   savefault_tool killat PATH RECORDS G K
//                                      save generation G and die by SIGKILL
//                                      just before writing record K
#include "store/datafile.h"
#include "store/ioerror.h"

#include <QCoreApplication>
#include <cstdio>
#include <csignal>
#include <cstdlib>

namespace {

void fill(TEventArray &table, int records, int generation)
{
    table.clear();
    for (int i = 0; i < records; ++i) {
        auto e = std::make_unique<TEvent>();
        e->Desc.assign(QStringLiteral("generation %1").arg(generation));
        e->Time.assign(QStringLiteral("12:00:00"));
        e->Days[1] = 1;
        table.append(std::move(e));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    // A file size limit makes writes fail as a full disk does, instead of
    // killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int records = std::atoi(argv[3]);
    TEventArray table;
    if (mode == QLatin1String("loop")) {
        for (int g = 1;; ++g) {
            fill(table, records, g);
            DataFile::save(path, table);
            std::printf("saved %d\n", g);
            std::fflush(stdout);
        }
    }
    fill(table, records, argc > 4 ? std::atoi(argv[4]) : 1);
    if (mode == QLatin1String("killat")) {
        const int killAt = argc > 5 ? std::atoi(argv[5]) : 0;
        DataFile::setWriteFaultHook([killAt](int index) {
            if (index == killAt)
                std::raise(SIGKILL);
            return true;
        });
    }
    try {
        DataFile::save(path, table);
    } catch (const EInOutError &e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 0;
}
