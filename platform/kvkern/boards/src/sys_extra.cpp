// The board calls that go to the driver's board-information controls: the
// user data words of a board's serial EEPROM and the board watchdog.
#include "library.h"

#include "kvioctl.h"

#include <algorithm>
#include <cstring>

using namespace kvkern::lib;

namespace
{

// The EEPROM operation buffer of the driver: byte 0 the operation (0 read,
// 1 write), the user dwords from byte 1 on a write, from byte 0 on a read.
constexpr DWORD kEepromBytes = 17;

Board* BoardOf(int nBoard)
{
    if (!Enabled())
        return Fail(kErrNotEnabled, "the boards are not enabled"), nullptr;
    if (nBoard < 0 || nBoard >= int(Boards().size()))
        return Fail(kErrArgument, "board " + std::to_string(nBoard) + " is not enabled"), nullptr;
    return &Boards()[size_t(nBoard)];
}

int DriverRefused(const Board& b, const char* what)
{
    return Fail(kErrDevice, "the driver refused " + std::string(what) + " of board " +
                                std::to_string(b.info.device) + " (error " + std::to_string(GetLastError()) +
                                ")");
}

// One read of the user words; the bytes past what the driver writes keep
// the fill.
bool ReadWords(const Board& b, uint8_t fill, uint8_t out[kEepromBytes])
{
    uint8_t in[kEepromBytes];
    std::memset(in, fill, sizeof in);
    in[0] = 0;
    DWORD n = 0;
    return DeviceIoControl(b.h, IOCTL_HwRdWtEeprom, in, sizeof in, out, kEepromBytes, &n, nullptr) &&
           n == kEepromBytes;
}

// The user data area: the driver keeps two user dwords on the larger EEPROM
// part and four on the smaller one, and says neither which nor how many. The
// library reads twice, with the bytes past the first two dwords filled with
// 0x00 and then 0xFF: where both reads agree the driver wrote them, so the
// area is 16 bytes; where each read kept its fill, the area is 8 bytes.
bool ReadArea(const Board& b, uint8_t area[KVD_USER_DATA_SIZE], int* size)
{
    uint8_t zeros[kEepromBytes], ones[kEepromBytes];
    if (!ReadWords(b, 0x00, zeros) || !ReadWords(b, 0xFF, ones))
        return false;
    *size = std::memcmp(zeros + 8, ones + 8, 8) == 0 ? KVD_USER_DATA_SIZE : 8;
    std::memset(area, 0, KVD_USER_DATA_SIZE);
    std::memcpy(area, zeros, size_t(*size));
    return true;
}

// The watchdog request of the driver: byte 0 the type (0 arm or disarm,
// nonzero kick), byte 1 the enable of an arm.
int Watchdog(int nCh, uint8_t type, uint8_t enable)
{
    Channel* c = ChannelOf(nCh);
    if (!c)
        return -1;
    const Board& b = Boards()[size_t(c->board)];
    const uint8_t in[2] = {type, enable};
    DWORD n = 0;
    if (!DeviceIoControl(b.h, IOCTL_HwSetJkWatchDog, const_cast<uint8_t*>(in), sizeof in, nullptr, 0, &n,
                         nullptr))
        return DriverRefused(b, "the watchdog request");
    return 0;
}

} // namespace

extern "C"
{

    // Bytes past the area of a board with 8 bytes read as 0.
    int KvdSys_ReadBoardUserData(int nBoard, uint8_t* pData, int nSize)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Board* b = BoardOf(nBoard);
        if (!b)
            return -1;
        if (nSize < 0 || (!pData && nSize > 0))
            return Fail(kErrArgument, "the user data buffer or its size is not one");
        uint8_t area[KVD_USER_DATA_SIZE];
        int size = 0;
        if (!ReadArea(*b, area, &size))
            return DriverRefused(*b, "the user data read");
        std::memcpy(pData, area, size_t(std::min(nSize, int(KVD_USER_DATA_SIZE))));
        return 0;
    }

    // The bytes past nCount keep what the area held; a board whose area is
    // smaller than nCount is refused rather than losing the bytes past it.
    int KvdSys_WriteBoardUserData(int nBoard, const uint8_t* pData, int nCount)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Board* b = BoardOf(nBoard);
        if (!b)
            return -1;
        if (nCount < 0 || nCount > KVD_USER_DATA_SIZE || (!pData && nCount > 0))
            return Fail(kErrArgument, "user data of " + std::to_string(nCount) + " bytes does not fit the " +
                                          std::to_string(KVD_USER_DATA_SIZE) + "-byte area");
        uint8_t area[KVD_USER_DATA_SIZE];
        int size = 0;
        if (!ReadArea(*b, area, &size))
            return DriverRefused(*b, "the user data read");
        if (nCount > size)
            return Fail(kErrArgument, "board " + std::to_string(nBoard) + " keeps " + std::to_string(size) +
                                          " bytes of user data, not " + std::to_string(nCount));
        if (nCount > 0)
            std::memcpy(area, pData, size_t(nCount));
        uint8_t in[kEepromBytes] = {1};
        std::memcpy(in + 1, area, sizeof area);
        uint8_t out[kEepromBytes];
        DWORD n = 0;
        if (!DeviceIoControl(b->h, IOCTL_HwRdWtEeprom, in, sizeof in, out, sizeof out, &n, nullptr))
            return DriverRefused(*b, "the user data write");
        return 0;
    }

    int KvdSys_EnableJkWatchDog(int nCh, int bEnable)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return Watchdog(nCh, 0, bEnable ? 1 : 0);
    }

    int KvdSys_SetJkWatchDog(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return Watchdog(nCh, 1, 0);
    }
}
