// A hostile client of the control service: CALLS calls of METHOD, DEPTH of
// them outstanding at any time, on the bus at ADDRESS to NAME. Prints the
// calls answered, the errors and the time taken; with a PROBE method, also
// the longest round trip of that call made once every 100 ms meanwhile.
// usage: controlflood ADDRESS NAME METHOD CALLS DEPTH [PROBE]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <dlfcn.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: controlflood ADDRESS NAME METHOD CALLS DEPTH [PROBE]\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString method = QString::fromLocal8Bit(argv[3]);
    const int calls = atoi(argv[4]);
    const int depth = atoi(argv[5]);
    const QString probe = argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("flood"));
    QDBusConnection probeBus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("probe"));
    if (!bus.isConnected() || !probeBus.isConnected()) {
        std::fprintf(stderr, "controlflood: no bus at %s\n", argv[1]);
        return 1;
    }
    // Thousands of replies outstanding pass libdbus's 63 MiB of held
    // messages, where Qt's side of this very client goes deaf.
    using SetMaxReceived = void (*)(void *, long);
    if (auto set = reinterpret_cast<SetMaxReceived>(dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size")))
        set(bus.internalPointer(), 1L << 31);
    const QString interface = QStringLiteral("org.kestrion.QmLaunch.Control");
    const QString path = QStringLiteral("/org/kestrion/QmLaunch");
    const QDBusMessage call = QDBusMessage::createMethodCall(name, path, interface, method);

    int sent = 0, answered = 0, errors = 0;
    qint64 longestProbe = 0;
    QElapsedTimer clock;
    clock.start();
    std::function<void()> sendOne = [&] {
        if (sent >= calls)
            return;
        ++sent;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 60000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher *w) {
            if (w->isError() && errors++ == 0)
                std::fprintf(stderr, "first error: %s: %s\n", qPrintable(w->error().name()),
                             qPrintable(w->error().message()));
            w->deleteLater();
            if (++answered == calls)
                app.quit();
            sendOne();
        });
    };
    for (int i = 0; i < depth; ++i)
        sendOne();
    QTimer probing;
    if (!probe.isEmpty()) {
        QObject::connect(&probing, &QTimer::timeout, [&] {
            QElapsedTimer t;
            t.start();
            probeBus.call(QDBusMessage::createMethodCall(name, path, interface, probe), QDBus::Block, 60000);
            longestProbe = std::max(longestProbe, t.elapsed());
        });
        probing.start(100);
    }
    app.exec();
    std::printf("%s: %d answered, %d errors, %.2f s", qPrintable(method), answered, errors, clock.elapsed() / 1000.0);
    if (!probe.isEmpty())
        std::printf(", longest %s meanwhile %lld ms", qPrintable(probe), longestProbe);
    std::printf("\n");
    return errors > 0;
}
