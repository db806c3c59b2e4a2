// The library's timers, run by the service thread.
#pragma once

namespace kvkern::lib
{

// With g_mutex held: queues the expiries that are due.
void RunTimers();
// With g_mutex held: forgets every timer.
void ClearTimers();

} // namespace kvkern::lib
