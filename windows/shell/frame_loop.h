// frame_loop.h - the frame loop of a looping run: it drives every renderer that can be seen at the
// run's frame rate, waits while none can, follows the monitors in the saver and tears the run down
// on the quit message.
#pragma once

#include <windows.h>

#include <cstdint>

struct LoopingRun;

// Draws frames until WM_QUIT, then tears everything down (showing the pointer again in the saver)
// and returns the quit message's code. A renderer whose picture cannot be seen (its window hidden
// or minimised, Present reporting it occluded, the console display off, the session locked or
// disconnected) is not drawn and its rain
// stands still; when no renderer can draw, the loop waits for messages, looking again every
// kHiddenWaitMs. Otherwise each window keeps its own cadence (frame_pacing.h): the loop draws each
// when its frame is due, presents a phase-locked one at its moment, and waits for the soonest of
// those, serving any input at once; Present's sync interval paces it too. In the saver it follows
// WM_DISPLAYCHANGE (FollowMonitors); when that leaves no renderer the run ends with 1, as a failed
// start does. Once the saver has run for settings.blankAfterMinutes (by the loop's clock,
// dark_after.h) it goes dark for good: one log line, every window shows black once (again after a
// monitor change), and no frame is drawn any more; the loop waits for messages as while nothing
// can be seen, and input ends it as always. The hosted preview and the development window never
// go dark.
int RunFrameLoop(LoopingRun& run);

constexpr DWORD kHiddenWaitMs = 100;
