// placeholder until the settings dialog lands
#include "config_dialog.h"
bool RunConfigDialog(HINSTANCE, HWND, Settings*) { return false; }
