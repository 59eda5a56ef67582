#include "smiley.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace {

// Resource names of the faces, in the order of TMood.
constexpr std::array<const char *, 6> MoodString = {
    "smHappy",       // smHappy
    "smSad",         // smSad
    "smShades",      // smShades
    "smTongue",      // smTongue
    "smIndifferent", // smIndifferent
    "smOoh",         // smOoh
};

const QString faceFolder = QStringLiteral(":/faces");

} // namespace

TSmiley::TSmiley(QWidget *parent)
    : QWidget(parent)
{
    resize(MaxWidth, MaxHeight);
    SetBitmap();
}

QPixmap TSmiley::loadFace(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QDir dir(faceFolder);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files)) {
        if (file.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            return QPixmap(file.filePath());
    }
    return {};
}

void TSmiley::setMood(TMood mood)
{
    FMood = mood;
    SetBitmap();
}

void TSmiley::SetBitmap()
{
    const auto index = size_t(FMood);
    if (index < MoodString.size() && !facesRead[index]) {
        faces[index] = loadFace(QLatin1String(MoodString[index]));
        facesRead[index] = true;
    }
    Face = index < MoodString.size() ? faces[index] : QPixmap();
    update();
}

void TSmiley::paintEvent(QPaintEvent *)
{
    if (Face.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, Face);
}

void TSmiley::mousePressEvent(QMouseEvent *event)
{
    // Any button frowns. A second button while the first is held saves the
    // frown itself, so the face stays sad until its mood is next set.
    if (event->button() == Qt::LeftButton)
        leftPressed = true;
    OldMood = FMood;
    setMood(TMood::smSad);
    event->accept();
}

void TSmiley::mouseReleaseEvent(QMouseEvent *event)
{
    // The click comes before the mood returns, so the face still frowns
    // while whatever the click opens is on screen.
    if (event->button() == Qt::LeftButton && leftPressed) {
        leftPressed = false;
        if (rect().contains(event->position().toPoint()))
            emit clicked();
    }
    setMood(OldMood);
    event->accept();
}
