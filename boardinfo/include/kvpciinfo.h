// KvPciInfo: lists the boards that the driver has made available as devices,
// reports their model code and serial number, and writes a default system
// configuration (kvcfg.ini and prompt.ini) next to the program that calls it.
//
// The exports keep their names, with C linkage. The three with arguments use
// the stdcall convention where the platform has one (32-bit x86); elsewhere
// there is only the one C convention. Their ordinals on the system where
// ordinals exist: 1 KvPciGetBoardSerialNo, 2 KvPciGetBoardType,
// 3 KvPciGetTotalBoard, 4 KvPciLoadBoardInfo, 5 KvPciMakeDefaultCfg.
#pragma once

#if defined(__i386__)
#define KVPCI_STDCALL __attribute__((stdcall))
#else
#define KVPCI_STDCALL
#endif

#if defined(KVPCI_BUILDING)
#define KVPCI_EXPORT __attribute__((visibility("default")))
#else
#define KVPCI_EXPORT
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    // Enumerates devices 0 to 19 again: 0, or -1 when a device did not answer the
    // model query (the boards found before it stay listed).
    KVPCI_EXPORT int KvPciLoadBoardInfo(void);
    // Number of boards the last enumeration found.
    KVPCI_EXPORT int KvPciGetTotalBoard(void);
    // Model code of the board with this ordinal: 0, or -1 (no such board, null).
    KVPCI_EXPORT int KVPCI_STDCALL KvPciGetBoardType(int nBoardNo, int* pnBoardType);
    // Serial number as decimal text (room for 32 bytes): 0, or -1.
    KVPCI_EXPORT int KVPCI_STDCALL KvPciGetBoardSerialNo(int nBoardNo, char* pszSerialNo);
    // Writes kvcfg.ini and prompt.ini for the boards that answer; returns the
    // number of boards written, or -1 when a key cannot be written to either
    // file (nothing after it is written). mode 2 or 0, spy 1 or 0, gain as
    // given.
    KVPCI_EXPORT int KVPCI_STDCALL KvPciMakeDefaultCfg(int nMode, int nSpy, int nRcvGain);

    typedef int (*PFN_KvPciLoadBoardInfo)(void);
    typedef int (*PFN_KvPciGetTotalBoard)(void);
    typedef int(KVPCI_STDCALL* PFN_KvPciGetBoardType)(int, int*);
    typedef int(KVPCI_STDCALL* PFN_KvPciGetBoardSerialNo)(int, char*);
    typedef int(KVPCI_STDCALL* PFN_KvPciMakeDefaultCfg)(int, int, int);

#ifdef __cplusplus
}
#endif
