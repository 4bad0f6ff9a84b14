// placeholder until the screenshot run lands
#include "screenshot.h"
int RunScreenshot(const Settings&) { return 1; }
