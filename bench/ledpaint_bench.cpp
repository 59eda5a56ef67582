// One paint of the LED displays against a floor of filling a pixmap of the
// same size and copying it, measured in the same run.
#include "controls/ledclock.h"
#include "controls/ledlabel.h"
#include "platform/clock.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <benchmark/benchmark.h>

namespace {

// A paint as the window system asks for it, into a target the size of the
// control.
void paintOnce(QWidget &widget, QPixmap &target)
{
    widget.render(&target);
}

void BM_Floor(benchmark::State &state)
{
    QPixmap target(136, 30);
    for (auto _ : state) {
        QPixmap bitmap(136, 30);
        bitmap.fill(Qt::black);
        QPainter painter(&target);
        painter.drawPixmap(0, 0, bitmap);
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_Floor);

void BM_NextEventDisplay(benchmark::State &state)
{
    TLEDLabel label;
    label.setColumns(8);
    label.setCaption(QStringLiteral("12:34:56"));
    QPixmap target(label.size());
    for (auto _ : state) {
        paintOnce(label, target);
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_NextEventDisplay);

void BM_Clock(benchmark::State &state)
{
    platform::Clock::setFixed(QDateTime(QDate(2026, 12, 21), QTime(18, 48, 28)));
    TLEDClock clock;
    clock.setEnabled(false);
    QPixmap target(clock.size());
    for (auto _ : state) {
        paintOnce(clock, target);
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_Clock);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
