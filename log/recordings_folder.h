#pragma once

#include <QString>

// The folder the terminal records its connections in, and opens recordings from:
// hx711-terminal/recordings in the user's data folder ($XDG_DATA_HOME, by default
// ~/.local/share, on Linux; %LOCALAPPDATA% on Windows). It is made when first needed, not
// here.
QString recordingsFolder();
