// adapter_choice.h - which graphics adapter a window's device belongs on: the one whose output
// shows the window's monitor, so that frames never cross from one GPU to another.
#pragma once

// One output of one adapter; monitor is the output's HMONITOR.
struct AdapterOutput {
    int adapter; // index in the factory's adapter enumeration
    const void* monitor;
};

// The adapter of the first output showing windowMonitor; -1 when none does (or it is null).
int ChooseAdapter(const AdapterOutput* outputs, int count, const void* windowMonitor);
