#pragma once

// Registers the faces the windows are laid out for ("MS Sans Serif",
// "System") from Debian's fonts-wine when it is installed; otherwise
// fontconfig substitutes.
void registerApplicationFonts();
