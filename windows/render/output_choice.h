// output_choice.h - which output a window's swap chain gets, decided from the monitors the window
// covers: FP16 scRGB only when the setting asks for HDR and every one of them is in HDR mode, so
// an SDR monitor beside an HDR one never shows the scRGB picture overexposed.
#pragma once

// One monitor the window's rectangle intersects.
struct CoveredMonitor {
    bool hdr;           // advanced colour on (BT.2020 PQ)
    float maxLuminance; // its reported peak in nits; 0 when it reports none
};

struct OutputChoice {
    bool hdr;       // FP16 scRGB; false: 8-bit
    float peakNits; // the lowest peak the covered monitors report; 0 when none reports one
};

OutputChoice ChooseOutput(bool hdrSetting, const CoveredMonitor* monitors, int count);
