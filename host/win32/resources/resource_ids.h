#pragma once

// The program's icon: the file's icon and the main window class's icon.
#define SNAPVANE_IDI_APP_ICON 101
