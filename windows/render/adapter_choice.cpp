// adapter_choice.cpp - the adapter that drives the window's monitor (see adapter_choice.h).
#include "adapter_choice.h"

int ChooseAdapter(const AdapterOutput* outputs, int count, const void* windowMonitor)
{
    if (!windowMonitor)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (outputs[i].monitor == windowMonitor)
            return outputs[i].adapter;
    }
    return -1;
}
