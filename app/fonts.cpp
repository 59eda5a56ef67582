#include "fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QResource>

void registerApplicationFonts()
{
    static const char *const files[] = {
        "/usr/share/wine/fonts/ms_sans_serif.ttf",
        "/usr/share/wine/fonts/system.ttf",
    };
    for (const char *file : files)
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    // Its bold, which Debian does not ship (resources/fonts), straight from
    // the program's own pages, where it is stored uncompressed: registered
    // by its name, Qt would keep one copy of it and read another for its face.
    const QResource bold(QStringLiteral(":/fonts/ms_sans_serif_bold.ttf"));
    const QByteArray data = bold.compressionAlgorithm() == QResource::NoCompression
        ? QByteArray::fromRawData(reinterpret_cast<const char *>(bold.data()), qsizetype(bold.size()))
        : bold.uncompressedData();
    QFontDatabase::addApplicationFontFromData(data);
}
