// placeholder until the log lands
#include "log.h"
void Log(const char*, ...) {}
HRESULT LogHr(const char*, HRESULT hr) { return hr; }
