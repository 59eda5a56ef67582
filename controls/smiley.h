#pragma once

#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>

enum class TMood : uint8_t { smHappy, smSad, smShades, smTongue, smIndifferent, smOoh };

// A 26 x 26 cartoon face in one of six moods. It frowns while a mouse button
// is held on it and goes back to its mood on release; a left click emits
// clicked().
class TSmiley : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxWidth = 26;
    static constexpr int MaxHeight = 26;

    explicit TSmiley(QWidget *parent = nullptr);

    TMood mood() const { return FMood; }
    // Always sets the picture anew and repaints, also for the current mood.
    void setMood(TMood mood);

    // The picture shown; null when the mood's picture cannot be found.
    const QPixmap &face() const { return Face; }

    // The face picture of that resource name, matched without regard to
    // case; null when there is none.
    static QPixmap loadFace(const QString &name);

    QSize sizeHint() const override { return {MaxWidth, MaxHeight}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void SetBitmap();

    QPixmap Face;
    // The pictures of the six moods, each read on its first use: the main
    // window changes the mood every three seconds, for the whole run.
    std::array<QPixmap, 6> faces;
    std::array<bool, 6> facesRead{};
    TMood FMood = TMood::smHappy;
    TMood OldMood = TMood::smHappy;
    bool leftPressed = false;
};
