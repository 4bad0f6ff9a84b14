// placeholder until the settings store lands
#include "settings_store.h"
Settings LoadSettings() { return Settings{}; }
void SaveSettings(const Settings&) {}
