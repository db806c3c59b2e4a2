// Watchdog service control: installs the "WatchDog" driver as the service
// "WatchDogDev", starts it, opens its device, arms it, serves it on every
// tick, and at exit disarms, stops and removes it. Every failure goes only to
// DebugTrace (which does nothing).
#pragma once

#include "watchdog/watchdog.h"
#include "win32/services.h"

namespace sigdesk
{

class WatchdogControl
{
  public:
    int WatchdogStart(const WATCHDOG_PORT* port);
    int WatchdogKick(const WATCHDOG_PORT* port);
    int WatchdogStop(const WATCHDOG_PORT* port);
    bool running() const { return running_; }

    static int InstallDriver(SC_HANDLE manager, const char* name, const char* path);
    static int StartDriver(SC_HANDLE manager, const char* name);
    static int StopDriver(SC_HANDLE manager, const char* name);
    static int RemoveDriver(SC_HANDLE manager, const char* name);
    int OpenDevice(const char* name);
    static void DebugTrace(const char* text);

  private:
    SC_HANDLE manager_ = nullptr;
    HANDLE device_ = nullptr;
    bool running_ = false;
};

} // namespace sigdesk
