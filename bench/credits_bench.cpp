// One frame of the credits strip and one paint of the splash gradient, each
// beside a floor of the same size: fill a pixmap and copy it to another.
// Run with QT_SCALE_FACTOR=2 for the figures of a scaled screen; the floor is
// then of the strip's size in device pixels.
#include "app/fonts.h"
#include "controls/classicstyle.h"
#include "controls/creditslines.h"
#include "controls/gradientfill.h"
#include "controls/polycredits.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QtTest/QTest>
#include <benchmark/benchmark.h>

namespace {

void fillAndCopy(benchmark::State &state, QSize size)
{
    QPixmap buffer(size);
    QPixmap target(size);
    for (auto _ : state) {
        buffer.fill(Qt::black);
        QPainter painter(&target);
        painter.drawPixmap(0, 0, buffer);
    }
}

QStringList twentyLines()
{
    QStringList lines = defaultCreditsLines();
    while (lines.size() < 20)
        lines << QStringLiteral("One more line of credits");
    return lines.mid(0, 20);
}

// The main window's strip: 453 x 53, a 13-pixel font (the bitmap face
// "System" for bitmap = true, as the window has it).
void setUpStrip(TPolyCredits &strip, int polygons, bool withText, bool bitmap = false)
{
    strip.resize(453, 53);
    strip.setNumberPolygons(polygons);
    QFont font;
    if (bitmap)
        font.setFamily(QStringLiteral("System"));
    font.setPixelSize(13);
    strip.setFont(font);
    if (withText)
        strip.setCredits(twentyLines());
}

void BM_FloorStrip(benchmark::State &state)
{
    fillAndCopy(state, QSize(453, 53) * qApp->devicePixelRatio());
}
BENCHMARK(BM_FloorStrip);

// The whole tick on a shown strip: move the corners, move the text, paint
// the frame into the window's back buffer and show it. Arguments: polygons,
// text lines (0 or 20).
void BM_StripFrame(benchmark::State &state)
{
    TPolyCredits strip;
    setUpStrip(strip, int(state.range(0)), state.range(1) != 0, state.range(2) != 0);
    strip.show();
    if (!QTest::qWaitForWindowExposed(&strip))
        state.SkipWithError("strip never exposed");
    strip.SetRunning(true);
    for (auto _ : state)
        strip.WMTimer();
    strip.SetRunning(false);
}
BENCHMARK(BM_StripFrame)->Args({3, 1, 0})->Args({0, 1, 0})->Args({3, 0, 0})->Args({0, 0, 0})->Args({3, 1, 1});

void BM_FloorSplash(benchmark::State &state)
{
    fillAndCopy(state, {229, 253});
}
BENCHMARK(BM_FloorSplash);

// Bands composed in a pixmap and copied, as the window's back buffer does.
void BM_GradientPaint(benchmark::State &state)
{
    TGradientFill fill;
    fill.resize(229, 253);
    fill.SetBeginColor(platform::colors::clWhite);
    fill.SetEndColor(platform::colors::clSilver);
    fill.SetFillDirection(TFillDirection::fdBottomToTop);
    fill.SetNumberOfColors(255);
    QPixmap buffer(fill.size());
    QPixmap target(fill.size());
    for (auto _ : state) {
        {
            QPainter painter(&buffer);
            fill.GradientFill(painter);
        }
        QPainter painter(&target);
        painter.drawPixmap(0, 0, buffer);
    }
}
BENCHMARK(BM_GradientPaint);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the launcher has them: its faces, and its style with its look on a
    // scaled screen.
    app.setStyle(new TClassicStyle);
    registerApplicationFonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
