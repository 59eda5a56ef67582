/*
 * Holds the credits as a fixed list, in the order they are read from top to bottom.
 */
#include "creditslines.h"

QStringList defaultCreditsLines()
{
    // A QString() entry is a blank line. Longer phrases are split by hand over two entries, as
    // "LED displays, credits strip" and the one after it, so a new line needs its own entry.
    return {
        QStringLiteral("QmLaunch"),
        QStringLiteral("Timed event launcher"),
        QString(),
        QStringLiteral("Made by Kestrion Media"),
        QString(),
        QStringLiteral("Design and programming"),
        QStringLiteral("The Kestrion Media team"),
        QString(),
        QStringLiteral("LED displays, credits strip"),
        QStringLiteral("and mood face drawn by hand"),
        QString(),
        QStringLiteral("Built with Qt"),
        QString(),
        QStringLiteral("Thanks to every sysop"),
        QStringLiteral("who keeps a board running"),
        QString(),
        QStringLiteral("Kestrion Media"),
        QStringLiteral("Good eh?"),
    };
}
