#pragma once

// Registers the faces the windows are laid out for ("MS Sans Serif",
// "System") from Debian's fonts-wine when it is installed, and the bold of
// "MS Sans Serif" that the program carries; otherwise fontconfig substitutes.
void registerApplicationFonts();
