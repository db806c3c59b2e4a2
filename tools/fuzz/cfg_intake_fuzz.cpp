// libFuzzer target: the configuration intake of HwInitBoard, for every board
// code and usage mode that identification serves. A record that the check
// accepts is brought through the rest of the intake as the bring-up does:
// the readers, the channel and span arrays, and the shared blocks mapped into
// a library process; then everything is freed again. The target stops when a
// reader runs past the record or an array, when an accepted record cannot be
// set up, when the memory that it makes the driver take exceeds the bound,
// or when anything is left behind.
//
// Input: byte 0 chooses the board, byte 1 is what the board's registers read,
// byte 2 chooses the register window (bit 0: the 256-byte one) and the form
// of the rest: with bit 7 set the rest is the record itself; otherwise it
// patches a valid record of the board's layout, three bytes (s, a, b) a
// patch: s below 0x80 writes byte b at offset (s << 8 | a) modulo the
// record's length; from 0x80 on it writes the 16-bit value (b << 8 | a) into
// one of the layout's count, size and index fields, chosen by s.
#include "bringup/BringUp.h"

#include "kernel/bus.h"
#include "kernel/debug.h"
#include "kernel/kernel.h"
#include "kernel/mdl.h"
#include "kernel/pool.h"
#include "kernel/process.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

struct BoardCode
{
    USHORT code;
    UCHAR usage;
};

// Every code and usage mode that identification serves.
const BoardCode kBoards[] = {
    {15, 0},  {16, 0},  {273, 0}, {274, 0}, {276, 0}, {277, 0}, {303, 0}, {304, 0}, {15, 1},  {16, 1},
    {273, 1}, {274, 1}, {276, 1}, {277, 1}, {303, 1}, {304, 1}, {275, 0}, {282, 0}, {283, 0}, {284, 0},
    {278, 0}, {279, 0}, {293, 0}, {294, 0}, {297, 0}, {400, 0}, {401, 0}, {402, 0}, {320, 0}, {368, 0},
    {341, 0}, {32, 0},  {289, 0}, {290, 0}, {280, 0}, {295, 0}, {300, 0}, {306, 0}, {307, 0}, {310, 0},
    {321, 0}, {322, 0}, {323, 0}, {325, 0}, {326, 0}, {337, 0}, {338, 0}, {339, 0}, {352, 0}, {384, 0},
};

constexpr uint64_t kBar2Phys = 0xF0000000ULL;
constexpr uint64_t kBar0Phys = 0xE0000000ULL;

// Every register of the board reads the same byte; writes are dropped.
class Bus : public kernel::PhysicalBus
{
  public:
    uint8_t fill = 0;
    uint32_t mmio_read(uint64_t, unsigned width) override
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            v |= uint32_t(fill) << (8 * i);
        return v;
    }
    void mmio_write(uint64_t, unsigned, uint32_t) override {}
    uint32_t port_read(uint64_t, unsigned) override { return 0; }
    void port_write(uint64_t, unsigned, uint32_t) override {}
    void map_host_memory(uint64_t, void*, size_t) override {}
    void unmap_host_memory(uint64_t) override {}
};

struct World
{
    kernel::Kernel k;
    Bus bus;
    kernel::Process library = kernel::make_process("board library");
    World() { k.set_bus(&bus); }
};

World& TheWorld()
{
    static World* w = new World; // lives as long as the fuzzer
    return *w;
}

[[noreturn]] void Stop(const char* why, const BoardCode& b)
{
    std::fprintf(stderr, "cfg_intake_fuzz: %s (board %u, usage mode %u)\n", why, b.code, b.usage);
    __builtin_trap();
}

void Put16(std::vector<UCHAR>& r, size_t off, USHORT v)
{
    r[off] = UCHAR(v);
    r[off + 1] = UCHAR(v >> 8);
}

// A record of the board's layout that the check accepts: the board's
// channels and spans, small rings and queues.
std::vector<UCHAR> ValidRecord(PBOARD pB)
{
    const BOARD_LIMITS* lim = BoardLimits(pB->wBoardMode);
    std::vector<UCHAR> r;
    switch (BConfigLayout(pB))
    {
    case CFG_LAYOUT_TB:
    {
        const USHORT entries = pB->wBoardMode == 341 ? 8 : lim->wChannels;
        r.assign(86 + 82 * size_t(entries), 0);
        r[0] = 4;         // queue depth
        Put16(r, 1, 64);  // queue unit
        Put16(r, 3, 800); // play ring
        Put16(r, 5, 480); // record ring
        Put16(r, 12, entries);
        break;
    }
    case CFG_LAYOUT_284:
        r.assign(154, 0);
        Put16(r, 0, 32);
        r[117] = 4;
        Put16(r, 118, 64);
        Put16(r, 120, 800);
        Put16(r, 122, 480);
        Put16(r, 124, 400);
        Put16(r, 128, 240);
        break;
    default:
        r.assign(1807, 0);
        r[7] = 4;
        Put16(r, 8, 64);
        Put16(r, 10, 800);
        Put16(r, 12, BConfigLayout(pB) == CFG_LAYOUT_USAGE1 ? 2 : 480); // the entry count in usage mode 1
        Put16(r, 19, lim->wChannels);
        r[21] = lim->ucSpans;
        for (size_t s = 0; s < lim->ucSpans; ++s)
        {
            r[172 + 50 * s + 4] = 1;   // SS1
            r[172 + 50 * s + 17] = 16; // signalling timeslot
        }
        r[1795] = 0x10;
        r[1796] = 0x32;
        r[1797] = 0x54;
        r[1798] = 0x76;
        break;
    }
    return r;
}

// The count, size and index fields of each layout (offsets of 16-bit
// values, or of the low byte of a wider one): sizes, counts, the work mode,
// the span type, the span map, and the signalling kind and timeslot of
// spans 0, 1, 2 and 31.
const USHORT kFieldsB[] = {0,    2,    4,    6,   7,   8,   10,  12,  19,  21,   22,  1776,
                           1789, 1795, 1797, 176, 189, 226, 239, 276, 289, 1726, 1739};
const USHORT kFieldsTb[] = {0, 1, 3, 5, 12, 49, 81};
const USHORT kFields284[] = {0, 117, 118, 120, 122, 124, 128};

void Patch(std::vector<UCHAR>& r, ULONG layout, const uint8_t* p)
{
    if (p[0] < 0x80)
    {
        r[((p[0] << 8) | p[1]) % r.size()] = p[2];
        return;
    }
    const USHORT* f = kFieldsB;
    size_t n = sizeof(kFieldsB) / sizeof(kFieldsB[0]);
    if (layout == CFG_LAYOUT_TB)
    {
        f = kFieldsTb;
        n = sizeof(kFieldsTb) / sizeof(kFieldsTb[0]);
    }
    else if (layout == CFG_LAYOUT_284)
    {
        f = kFields284;
        n = sizeof(kFields284) / sizeof(kFields284[0]);
    }
    const size_t off = f[(p[0] & 0x7F) % n];
    if (off + 1 < r.size())
    {
        r[off] = p[1];
        r[off + 1] = p[2];
    }
}

uint64_t PoolBytes(ULONG tag)
{
    uint64_t n = 0;
    for (const auto& b : kernel::pool_live_blocks())
        if (tag == 0 || b.tag == tag)
            n += b.size;
    return n;
}

// The rest of the intake for an accepted record, in the bring-up's order.
void BringThrough(PBOARD pB, const UCHAR* rec, const BoardCode& id)
{
    BReadConfig(pB, rec);
    if (pB->wBoardMode == 284)
        pB->wMaxBCh = 32;
    if (pB->wMaxBCh == 0 || pB->wMaxBCh > CFG_MAX_CHANNELS || pB->ucMaxPcm > KV_MAX_PCM_CFG)
        Stop("an accepted record gives counts beyond the limits", id);
    pB->pBCh = static_cast<PCHANNEL>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(CHANNEL) * pB->wMaxBCh, BOARD_POOL_TAG));
    if (pB->pBCh == nullptr)
        Stop("no pool for the channels", id);
    RtlZeroMemory(pB->pBCh, sizeof(CHANNEL) * pB->wMaxBCh);
    if (pB->ucMaxPcm != 0)
    {
        pB->pPcm = static_cast<PPCM>(
            ExAllocatePoolWithTag(NonPagedPool, sizeof(PCM) * pB->ucMaxPcm, BOARD_POOL_TAG));
        if (pB->pPcm == nullptr)
            Stop("no pool for the spans", id);
        RtlZeroMemory(pB->pPcm, sizeof(PCM) * pB->ucMaxPcm);
    }

    const ULONG layout = BConfigLayout(pB);
    const ULONG cls = pB->ucBoardCaps & 0x0F;
    if (pB->wBoardMode == 341)
        TBChReadConfigModule(pB, rec);
    else if (pB->ucBoardCaps == 171)
        for (ULONG i = 0; i < pB->wMaxBCh; ++i)
            ChReadConfig284(&pB->pBCh[i], &reinterpret_cast<const CFG_284*>(rec)->ChCfg);
    else if (pB->ucBoardCaps == 170)
        for (ULONG i = 0; i < pB->wMaxBCh; ++i)
            ChReadConfigShv(&pB->pBCh[i], &reinterpret_cast<const B_CFG*>(rec)->ChCfg);
    else if (cls == 2 || cls == 4 || cls == 8)
        TBChReadConfig(pB, rec);
    else
        for (ULONG i = 0; i < pB->wMaxBCh; ++i)
        {
            ChReadDigitalConfig(&pB->pBCh[i], &reinterpret_cast<const B_CFG*>(rec)->ChCfg);
            ChReadConfig8et(&pB->pBCh[i], &reinterpret_cast<const B_CFG*>(rec)->ChCfg);
        }
    if (layout == CFG_LAYOUT_B)
        for (ULONG s = 0; s < pB->ucMaxPcm; ++s)
            PcmReadConfig(&pB->pPcm[s], &reinterpret_cast<const B_CFG*>(rec)->PcmCfg[s], s);

    {
        kernel::ProcessScope inLibrary(TheWorld().library);
        if (InitSys(pB) != 1)
            Stop("an accepted record was not brought through the shared-block set-up", id);
        HWINIT_OUT reply;
        BuildHwInitReply(pB, &reply, FALSE);
        if (PoolBytes(SHARED_POOL_TAG) > SHARED_BOARD_MAX_BYTES)
            Stop("the shared blocks exceed their bound", id);
        const uint64_t bound = SHARED_BOARD_MAX_BYTES + uint64_t(CFG_MAX_CHANNELS) * sizeof(CHANNEL) +
                               uint64_t(KV_MAX_PCM_CFG) * sizeof(PCM) + sizeof(BOARD) +
                               SHARED_BLOCK_COUNT * sizeof(MDL);
        if (PoolBytes(0) > bound)
            Stop("the board takes more memory than its bound", id);
        FreeSys(pB);
    }
    ExFreePoolWithTag(pB->pBCh, BOARD_POOL_TAG);
    pB->pBCh = nullptr;
    if (pB->pPcm != nullptr)
        ExFreePoolWithTag(pB->pPcm, BOARD_POOL_TAG);
    pB->pPcm = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    World& w = TheWorld();
    kernel::Kernel::Scope scope(w.k);
    kernel::clear_debug_log();
    const BoardCode& id = kBoards[data[0] % (sizeof(kBoards) / sizeof(kBoards[0]))];
    w.bus.fill = data[1];
    const bool raw = (data[2] & 0x80) != 0;
    const bool smallWindow = (data[2] & 0x01) != 0;
    data += 3;
    size -= 3;

    const size_t poolBefore = kernel::pool_live_blocks().size();
    auto dev = std::make_unique<DEVICE_EXTENSION>();
    std::memset(static_cast<void*>(dev.get()), 0, sizeof(DEVICE_EXTENSION));
    WCHAR lastError[LAST_ERROR_BUFFER_BYTES / 2] = {};
    PHYSICAL_ADDRESS p2{}, p0{};
    p2.QuadPart = LONGLONG(kBar2Phys);
    p0.QuadPart = LONGLONG(kBar0Phys);
    PUCHAR bar2 = static_cast<PUCHAR>(MmMapIoSpace(p2, 4096, MmNonCached));
    PUCHAR bar0 = static_cast<PUCHAR>(MmMapIoSpace(p0, 256, MmNonCached));
    dev->Kit.PciBar[0].pVa = bar0;
    dev->Device.DeviceId = id.code;
    dev->ucUsageMode = id.usage;
    dev->pRegBase = reinterpret_cast<ULONG64>(bar2);
    dev->dwRegSize = smallWindow ? 256 : 4096;
    dev->LastError.Buffer = lastError;
    dev->LastError.MaximumLength = LAST_ERROR_MAX_BYTES;

    PBOARD pB = BoardCreate(dev.get());
    if (pB == nullptr)
        Stop("no pool for the board", id);
    if (InitBoardMode(pB) != 1)
        Stop("identification refused a board that it serves", id);

    // The record in a buffer of exactly its length, so that a read past it is seen.
    std::vector<UCHAR> rec;
    if (raw)
        rec.assign(data, data + size);
    else
    {
        rec = ValidRecord(pB);
        for (size_t i = 0; i + 3 <= size; i += 3)
            Patch(rec, BConfigLayout(pB), data + i);
    }
    std::unique_ptr<UCHAR[]> exact(new UCHAR[rec.size() ? rec.size() : 1]);
    if (!rec.empty())
        std::memcpy(exact.get(), rec.data(), rec.size());

    if (BCheckConfig(pB, rec.empty() ? nullptr : exact.get(), ULONG(rec.size())) == STATUS_SUCCESS)
        BringThrough(pB, exact.get(), id);
    else if (pB->wMaxBCh != 0 || pB->pBCh != nullptr)
        Stop("a refused record changed the board", id);

    BoardFree(dev.get());
    MmUnmapIoSpace(bar2, 4096);
    MmUnmapIoSpace(bar0, 256);
    if (kernel::pool_live_blocks().size() != poolBefore || !kernel::user_mappings().empty())
        Stop("the intake left memory or a mapping behind", id);
    return 0;
}
