// Board enumeration and the queries on the board table.
#include "kvpciinfo.h"
#include "pciinfo.h"

#include "kvboardmodels.h"
#include "win32/device.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace kvpci
{
namespace
{

// What the last enumeration found. One lock keeps a query from seeing a
// table that another thread is refilling.
std::mutex g_table_mutex;
PCI_BOARD_INFO g_boards[kMaxDevices];
int g_nBoards = 0;

HANDLE OpenBoard(int device)
{
    // No access rights, no sharing: the driver accepts every open of a board
    // device, and the two controls need no access.
    return CreateFileA(DeviceName(device).c_str(), 0, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The driver writes the 16-bit board code at the output pointer; only that
// half of the 32-bit slot is the code.
bool GetBoardModel(HANDLE h, uint32_t* code)
{
    DWORD slot = 0;
    DWORD returned = 0;
    if (!DeviceIoControl(h, IOCTL_HwGetBoardModel, nullptr, 0, &slot, sizeof slot, &returned, nullptr))
        return false;
    uint16_t half;
    std::memcpy(&half, &slot, sizeof half);
    *code = half;
    return true;
}

void GetSerialNum(HANDLE h, DWORD* serial)
{
    DWORD returned = 0;
    DeviceIoControl(h, IOCTL_HwGetSerialNum, nullptr, 0, serial, sizeof *serial, &returned, nullptr);
}

const PCI_BOARD_INFO* FindBoard(int ordinal)
{
    for (int i = 0; i < g_nBoards; ++i)
        if (g_boards[i].nBoardNo == ordinal)
            return &g_boards[i];
    return nullptr;
}

} // namespace

std::string DeviceName(int device)
{
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\KVdev-%d", device);
    return name;
}

int QueryBoardModel(int device, char* name, int* serial, int* spans)
{
    HANDLE h = OpenBoard(device);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    uint32_t code = 0;
    if (!GetBoardModel(h, &code))
    {
        CloseHandle(h);
        return -1;
    }
    *spans = 0;
    const KV_BOARD_MODEL* model = KvFindBoardModel(code);
    if (!model)
    {
        CloseHandle(h);
        return -1;
    }
    std::memcpy(name, model->szName, sizeof model->szName);
    *spans = model->ucSpans;
    DWORD sn = static_cast<DWORD>(*serial);
    GetSerialNum(h, &sn);
    *serial = static_cast<int>(sn);
    CloseHandle(h);
    return model->wChannels;
}

} // namespace kvpci

using namespace kvpci;

extern "C"
{

    int KvPciLoadBoardInfo(void)
    {
        std::lock_guard<std::mutex> lock(g_table_mutex);
        std::memset(g_boards, 0, sizeof g_boards);
        g_nBoards = 0;
        for (int device = 0; device < kMaxDevices; ++device)
        {
            HANDLE h = OpenBoard(device);
            if (h == INVALID_HANDLE_VALUE)
                continue;
            uint32_t code = 0;
            if (!GetBoardModel(h, &code))
            {
                CloseHandle(h);
                return -1;
            }
            DWORD serial = 0;
            GetSerialNum(h, &serial);
            PCI_BOARD_INFO& b = g_boards[g_nBoards];
            b.nBoardNo = g_nBoards;
            b.nBoardType = static_cast<int32_t>(code);
            std::snprintf(b.szSerialNo, sizeof b.szSerialNo, "%d", static_cast<int32_t>(serial));
            ++g_nBoards;
            CloseHandle(h);
        }
        return 0;
    }

    int KvPciGetTotalBoard(void)
    {
        std::lock_guard<std::mutex> lock(g_table_mutex);
        return g_nBoards;
    }

    int KVPCI_STDCALL KvPciGetBoardType(int nBoardNo, int* pnBoardType)
    {
        std::lock_guard<std::mutex> lock(g_table_mutex);
        if (nBoardNo > g_nBoards || !pnBoardType)
            return -1;
        const PCI_BOARD_INFO* b = FindBoard(nBoardNo);
        if (!b)
            return -1;
        *pnBoardType = b->nBoardType;
        return 0;
    }

    int KVPCI_STDCALL KvPciGetBoardSerialNo(int nBoardNo, char* pszSerialNo)
    {
        std::lock_guard<std::mutex> lock(g_table_mutex);
        if (nBoardNo > g_nBoards || !pszSerialNo)
            return -1;
        const PCI_BOARD_INFO* b = FindBoard(nBoardNo);
        if (!b)
            return -1;
        std::memcpy(pszSerialNo, b->szSerialNo, std::strlen(b->szSerialNo) + 1);
        return 0;
    }

    int KVPCI_STDCALL KvPciMakeDefaultCfg(int nMode, int nSpy, int nRcvGain)
    {
        int M = nMode == 2 ? 2 : 0;
        int S = nSpy == 1 ? 1 : 0;
        return MakeDefaultCfgFile(M, S, nRcvGain);
    }

} // extern "C"
