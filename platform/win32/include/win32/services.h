// The service control manager over a per-machine service table.
//
// A service is created with a name and an image path. Its image is not run
// from the file system: a user-mode stand-in driver registers itself under
// the file name of its image ("WatchDog.sys"), with the routines that start
// and stop it. StartServiceA looks the created service's image file name up
// (the part after the last '\' or '/', without regard to case) and calls its
// start routine; a service whose image nobody registered fails to start with
// ERROR_FILE_NOT_FOUND.
//
// Semantics kept from the Windows manager:
//   CreateServiceA   an existing name fails with ERROR_SERVICE_EXISTS;
//   OpenServiceA     an unknown name fails with ERROR_SERVICE_DOES_NOT_EXIST;
//   StartServiceA    a running service fails with ERROR_SERVICE_ALREADY_RUNNING;
//   ControlService   SERVICE_CONTROL_STOP on a stopped service fails with
//                    ERROR_SERVICE_NOT_ACTIVE; other controls on a running
//                    service report its status;
//   DeleteService    marks the service; it leaves the table when it is stopped
//                    and its last handle is closed; a marked service can be
//                    neither opened nor started (ERROR_SERVICE_MARKED_FOR_DELETE).
// Names match without regard to case. The table lives as long as the process
// (one machine); reset_service_table empties it for tests.
#pragma once

#include "win32/types.h"

#include <functional>
#include <string>

typedef struct SC_HANDLE__* SC_HANDLE;

#define SC_MANAGER_ALL_ACCESS 0x000F003FUL
#define SERVICE_ALL_ACCESS 0x000F01FFUL
#define SERVICE_KERNEL_DRIVER 0x00000001UL
#define SERVICE_DEMAND_START 0x00000003UL
#define SERVICE_ERROR_NORMAL 0x00000001UL

#define SERVICE_CONTROL_STOP 0x00000001UL
#define SERVICE_CONTROL_INTERROGATE 0x00000004UL

#define SERVICE_STOPPED 0x00000001UL
#define SERVICE_RUNNING 0x00000004UL

#ifndef ERROR_SERVICE_ALREADY_RUNNING
#define ERROR_SERVICE_ALREADY_RUNNING 1056L
#endif
#ifndef ERROR_SERVICE_DOES_NOT_EXIST
#define ERROR_SERVICE_DOES_NOT_EXIST 1060L
#endif
#ifndef ERROR_SERVICE_NOT_ACTIVE
#define ERROR_SERVICE_NOT_ACTIVE 1062L
#endif
#ifndef ERROR_SERVICE_MARKED_FOR_DELETE
#define ERROR_SERVICE_MARKED_FOR_DELETE 1072L
#endif
#ifndef ERROR_SERVICE_EXISTS
#define ERROR_SERVICE_EXISTS 1073L
#endif

typedef struct _SERVICE_STATUS
{
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;

extern "C"
{
    SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess);
    SC_HANDLE CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                             DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                             DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                             LPDWORD lpdwTagId, LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                             LPCSTR lpPassword);
    SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess);
    BOOL StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors);
    BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);
    BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);
    BOOL DeleteService(SC_HANDLE hService);
    BOOL CloseServiceHandle(SC_HANDLE hSCObject);
}

namespace win32
{

// A stand-in driver's routines. start returns ERROR_SUCCESS or the error that
// StartServiceA reports; stop is called by the stop control.
struct ServiceDriver
{
    std::function<DWORD()> start;
    std::function<void()> stop;
};

// Registers (or replaces) the driver of an image file name such as
// "WatchDog.sys"; unregistering a running driver's image leaves it running.
void register_service_driver(const std::string& image_file_name, ServiceDriver driver);
void unregister_service_driver(const std::string& image_file_name);

// What the table holds about a service, for tests and tools.
struct ServiceInfo
{
    bool exists = false;
    bool running = false;
    bool marked_for_delete = false;
    std::string display_name;
    std::string binary_path;
    DWORD service_type = 0;
    DWORD start_type = 0;
};
ServiceInfo query_service(const std::string& name);

// Stops nothing: forgets every service and open handle (handles already given
// out become invalid). For tests.
void reset_service_table();

} // namespace win32
