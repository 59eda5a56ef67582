/*
 * Checks the smiley button: which picture each mood shows and how the mood changes while a mouse
 * button is held. A press saves the current mood and shows the sad face, and the release puts the
 * saved mood back, after the click signal if there is one. Moods set in between are therefore lost
 * on release. Pictures are compared as images with those the class loads by name.
 */
#include "controls/smiley.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A new mood has to be added here, or its face goes unchecked.
const TMood allMoods[] = {TMood::smHappy, TMood::smSad, TMood::smShades,
                          TMood::smTongue, TMood::smIndifferent, TMood::smOoh};

// Sends mouse events to a face it only refers to, so the face must outlive it. The default point
// is the middle of the 26-pixel button; a release can be given a point outside it.
struct Pressing
{
    TSmiley &face;
    void press(Qt::MouseButton b) { QTest::mousePress(&face, b, {}, QPoint(13, 13)); }
    void release(Qt::MouseButton b, QPoint at = QPoint(13, 13)) { QTest::mouseRelease(&face, b, {}, at); }
};

} // namespace

TEST(Smiley, StartsHappyAtItsSize)
{
    TSmiley face;
    EXPECT_EQ(face.size(), QSize(26, 26));
    EXPECT_EQ(face.mood(), TMood::smHappy);
    EXPECT_EQ(face.face().toImage(), TSmiley::loadFace(QStringLiteral("smHappy")).toImage());
}

TEST(Smiley, EveryMoodHasItsOwnFaceOnTheSameButton)
{
    TSmiley face;
    QList<QImage> seen;
    for (TMood mood : allMoods) {
        face.setMood(mood);
        const QImage img = face.face().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(img.size(), QSize(26, 26)) << int(mood);
        // The converted image has no colour table and reports 0 colours, so the count is taken
        // from the unconverted picture.
        EXPECT_LE(img.colorCount() == 0 ? face.face().toImage().colorCount() : img.colorCount(), 16);
        EXPECT_EQ(img.pixel(0, 0), qRgb(192, 192, 192)) << "silver square";
        EXPECT_EQ(img.pixel(25, 5), qRgb(128, 128, 128)) << "shadow on the right";
        EXPECT_EQ(img.pixel(5, 25), qRgb(128, 128, 128)) << "shadow at the bottom";
        EXPECT_EQ(img.pixel(12, 1), qRgb(0, 0, 0)) << "outline";
        EXPECT_EQ(img.pixel(12, 4), qRgb(255, 255, 0)) << "yellow face";
        // Images compare by content, so this catches two moods sharing one picture.
        EXPECT_FALSE(seen.contains(img)) << "mood " << int(mood) << " looks like another";
        seen << img;
        EXPECT_EQ(face.grab().toImage().convertToFormat(QImage::Format_RGB32), img) << "shown at the top left";
    }
}

TEST(Smiley, FacesAreFoundWithoutRegardToCase)
{
    const QImage happy = TSmiley::loadFace(QStringLiteral("smHappy")).toImage();
    EXPECT_FALSE(happy.isNull());
    EXPECT_EQ(TSmiley::loadFace(QStringLiteral("SMHAPPY")).toImage(), happy);
    // An unknown or empty name gives a null picture rather than a fallback face.
    EXPECT_TRUE(TSmiley::loadFace(QStringLiteral("smGrumpy")).isNull());
    EXPECT_TRUE(TSmiley::loadFace(QString()).isNull());
}

TEST(Smiley, AMoodWithoutAPictureShowsNothing)
{
    TSmiley face;
    // A value outside the named moods is accepted and clears the picture, and the next valid mood
    // brings one back.
    face.setMood(TMood(42));
    EXPECT_TRUE(face.face().isNull());
    const QImage img = face.grab().toImage();
    EXPECT_NE(img.pixel(12, 4), qRgb(255, 255, 0));
    face.setMood(TMood::smOoh);
    EXPECT_FALSE(face.face().isNull());
}

TEST(Smiley, FrownsWhilePressedAndClicksBeforeItRecovers)
{
    TSmiley face;
    face.setMood(TMood::smShades);
    Pressing mouse{face};
    QSignalSpy clicks(&face, &TSmiley::clicked);
    TMood moodAtClick = TMood::smHappy;
    // Records the mood at the moment of the signal, which shows that the click is reported while
    // the face still frowns.
    QObject::connect(&face, &TSmiley::clicked, [&] { moodAtClick = face.mood(); });

    mouse.press(Qt::LeftButton);
    EXPECT_EQ(face.mood(), TMood::smSad);
    EXPECT_EQ(face.face().toImage(), TSmiley::loadFace(QStringLiteral("smSad")).toImage());
    mouse.release(Qt::LeftButton);
    EXPECT_EQ(face.mood(), TMood::smShades);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(moodAtClick, TMood::smSad);

    // Any button frowns; only the left one clicks, and only inside.
    mouse.press(Qt::RightButton);
    EXPECT_EQ(face.mood(), TMood::smSad);
    mouse.release(Qt::RightButton);
    EXPECT_EQ(face.mood(), TMood::smShades);
    mouse.press(Qt::LeftButton);
    // At x = 40 the release falls outside the 26-pixel button, so the mood recovers but the click
    // count stays at 1.
    mouse.release(Qt::LeftButton, QPoint(40, 13));
    EXPECT_EQ(face.mood(), TMood::smShades);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(Smiley, ReleaseRestoresTheMoodSavedAtThePress)
{
    TSmiley face;
    face.setMood(TMood::smTongue);
    Pressing mouse{face};
    mouse.press(Qt::LeftButton);
    face.setMood(TMood::smOoh); // the clock tick's random mood
    mouse.release(Qt::LeftButton);
    EXPECT_EQ(face.mood(), TMood::smTongue);
}

// There is one saved mood, not one per button. The second press saves the frown over the original
// mood, so both releases restore the sad face, and it stays until a mood is set again.
TEST(Smiley, ASecondButtonSavesTheFrown)
{
    TSmiley face;
    face.setMood(TMood::smIndifferent);
    Pressing mouse{face};
    mouse.press(Qt::LeftButton);
    mouse.press(Qt::RightButton);
    mouse.release(Qt::RightButton);
    mouse.release(Qt::LeftButton);
    EXPECT_EQ(face.mood(), TMood::smSad);
    face.setMood(TMood::smHappy);
    EXPECT_EQ(face.mood(), TMood::smHappy);
}
