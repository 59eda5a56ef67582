/*
 * Turns colour values into Qt colours and back. A value marked as a system colour goes through a
 * table of palette roles, a plain one is split into its bytes, and colorToRGB() does both steps to
 * give a plain value.
 */
#include "colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace platform {

bool isSystemColor(TColor color)
{
    // The whole top byte must be 0x80: 0x8000000F is a system colour, 0x00FFFFFF is not.
    return (color & 0xFF000000u) == 0x80000000u;
}

namespace {

QColor systemColor(int index)
{
    // The palette is fetched on every call, so a changed theme shows at the next use.
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 0: return pal.color(QPalette::Button);                          // scroll bar
    case 1: return pal.color(QPalette::Dark);                            // desktop
    case 2: return pal.color(QPalette::Active, QPalette::Highlight);     // active caption
    case 3: return pal.color(QPalette::Inactive, QPalette::Highlight);   // inactive caption
    case 4: return pal.color(QPalette::Window);                          // menu
    case 5: return pal.color(QPalette::Base);                            // window
    case 6: return pal.color(QPalette::Shadow);                          // window frame
    case 7: return pal.color(QPalette::WindowText);                      // menu text
    case 8: return pal.color(QPalette::Text);                            // window text
    case 9: return pal.color(QPalette::Active, QPalette::HighlightedText); // caption text
    case 10: return pal.color(QPalette::Window);                         // active border
    case 11: return pal.color(QPalette::Window);                         // inactive border
    case 12: return pal.color(QPalette::Mid);                            // MDI work space
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 15: return pal.color(QPalette::Button);                         // button face
    case 16: return pal.color(QPalette::Dark);                           // button shadow
    case 17: return pal.color(QPalette::Disabled, QPalette::Text);       // grey text
    case 18: return pal.color(QPalette::ButtonText);
    case 19: return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20: return pal.color(QPalette::Light);                          // button highlight
    // An index above 20 has no role here and gives black.
    default: return QColor(0, 0, 0);
    }
}

} // namespace

QColor toQColor(TColor color)
{
    // For example, 0x80000005 has index 5 and becomes the palette's Base.
    if (isSystemColor(color))
        return systemColor(int(color & 0xFF));
    // Red is the lowest byte: 0x800000 gives red 0, green 0, blue 128. The top byte is ignored.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TColor colorToRGB(TColor color)
{
    const QColor c = toQColor(color);
    return rgb(c.red(), c.green(), c.blue());
}

} // namespace platform
