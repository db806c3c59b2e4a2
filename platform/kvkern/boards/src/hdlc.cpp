// KvdHdlc_: HDLC capture of a channel's timeslots, as frames or as a plain
// byte stream into memory or a file.
//
// The library's choices:
// - the host-port boards (codes 15, 16, 273 to 277, 303 and 304) take their
//   HDLC record by control word and bus timeslot: a start sends the mode as
//   the control word and the slot as the bus timeslot, a stop ends it; every
//   other board takes the capture commands of its DSPs, the slot being the
//   mask of the timeslots to capture (a set bit t joins timeslot t to the
//   frame stream of timeslot t - 1);
// - KvdHdlc_StartRcv(ch, mode, slot) captures frames: the driver posts each
//   frame to the span whose number on the board is the channel's; a span
//   without an MTP2 link of its own hands its frames to KvdHdlc_GetMsu, as
//   the driver gives them (the span's number, the timeslot's buffer, then the
//   frame's bytes), the oldest first. Mode 0 stops the capture;
// - KvdHdlc_GetToMem and KvdHdlc_GetToFile capture the plain byte stream
//   through the channel's record ring, as a record (the record calls report
//   it) without a limit but the buffer's size; the stops end it;
// - a span keeps at most 4096 frames not taken yet; KvdHdlc_ClrRcvBuf drops
//   the frames the library holds for the channel.
#include "library.h"

#include "kvdllcmd.h"

#include <cstring>

namespace kvkern::lib
{
namespace
{

constexpr int kHdlcFormat = 6; // the record's format word: bytes as they come
constexpr uint16_t kNotCaptured = 0xFFFF;

uint64_t g_seq = 0;
std::vector<uint8_t> g_taken; // the bytes KvdHdlc_GetMsu handed out last

void PutWord(uint8_t* p, uint16_t w)
{
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
}

bool SendWords(const Channel& c, uint8_t code, std::initializer_list<uint16_t> words)
{
    uint8_t d[8];
    size_t n = 0;
    for (uint16_t w : words)
        PutWord(d + 2 * n++, w);
    return SendCommand(c, code, d, uint16_t(2 * n));
}

// The framed capture of a DSP5502 board: its parameter word and the map of
// its timeslots from the mask; a parameter 0 clears the map.
bool SendSlotMap(const Channel& c, uint16_t param, uint32_t mask)
{
    if (param != 0)
        return SendWords(c, E_DLLCMD_SetHdlcSlotMap, {param, uint16_t(mask), uint16_t(mask >> 16)});
    uint8_t d[64];
    PutWord(d, 0);
    for (int k = 1; k < 32; ++k)
        PutWord(d + 2 * k, kNotCaptured);
    return SendCommand(c, E_DLLCMD_SetHdlcSlotMap, d, sizeof d);
}

// The span whose frames the channel's capture brings, or null.
Span* FrameSpan(const Channel& c)
{
    for (Span& s : Spans())
        if (s.board == c.board && s.boardPcm == int(c.local))
            return &s;
    return nullptr;
}

// Starts the plain capture of the channel into its record.
int StartStream(Channel* c, int nMode, int nSlot, uint64_t limit)
{
    Rec& r = c->rec;
    const BoardQueues& q = Boards()[size_t(c->board)].info.queues;
    uint8_t buf[4096];
    uint32_t moved = 0;
    while (KvRing_Read(q.rec[c->local], q.recCapacity, buf, sizeof buf, &moved) == KVRING_OK && moved != 0)
    {
    }
    const bool sent =
        HostPortBoard(c->board)
            ? SendWords(*c, E_DLLCMD_StartHdlcRec, {uint16_t(nMode), uint16_t(nSlot)})
            : SendWords(*c, E_DLLCMD_SetHdlcSlotMask, {uint16_t(nSlot), uint16_t(uint32_t(nSlot) >> 16)}) &&
                  SendWords(*c, DLLCMD_StartHdlcRecord, {uint16_t(nMode)});
    if (!sent)
    {
        ForgetRec(c);
        return -1;
    }
    r.format = kHdlcFormat;
    r.limit = limit;
    r.taken = 0;
    r.stopSent = false;
    r.active = true;
    return 0;
}

int StopStream(Channel* c)
{
    if (!c->rec.active)
        return 0;
    if (!SendCommand(*c, HostPortBoard(c->board) ? E_DLLCMD_StopHdlcRec : E_DLLCMD_StopRecord, nullptr, 0))
        return -1;
    ForgetRec(c);
    QueueEvent(KVD_EVT_RECORD_END, uint32_t(c - Channels().data()), uint32_t(c->rec.taken));
    return 0;
}

int Records(int nCh)
{
    return Fail(kErrBusy, "channel " + std::to_string(nCh) + " records already");
}

} // namespace

bool HostPortBoard(int board)
{
    switch (Boards()[size_t(board)].info.code)
    {
    case 15:
    case 16:
    case 273:
    case 274:
    case 275:
    case 276:
    case 277:
    case 303:
    case 304:
        return true;
    default:
        return false;
    }
}

// A span holds at most 4096 frames that no call has taken; later ones are
// dropped until a call takes some.
void ServeHdlcFrame(Span* s, const uint8_t* d, uint16_t len)
{
    if (len > 0 && s->frames.size() < 4096)
        s->frames.push_back(Msu{g_seq++, std::vector<uint8_t>(d, d + len)});
}

} // namespace kvkern::lib

using namespace kvkern::lib;

extern "C"
{

    int KvdHdlc_StartRcv(int nCh, int nMode, int nSlot)
    {
        KVD_CHANNEL(c);
        if (nMode < 0 || nMode > 0xFFFF)
            return Fail(kErrArgument, "HDLC mode " + std::to_string(nMode) + " is not one (0 to 0xFFFF)");
        bool sent = false;
        if (HostPortBoard(c->board))
            sent = nMode == 0 ? SendCommand(*c, E_DLLCMD_StopHdlcRec, nullptr, 0)
                              : SendWords(*c, E_DLLCMD_StartHdlcRec, {uint16_t(nMode), uint16_t(nSlot)});
        else
            sent = SendSlotMap(*c, uint16_t(nMode), uint32_t(nSlot)) &&
                   (nMode == 0 || SendCommand(*c, E_DLLCMD_WriteHdlcCtrl, nullptr, 0));
        return sent ? 0 : -1;
    }

    int KvdHdlc_GetMsu(const uint8_t** ppFrame)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (!ppFrame)
            return Fail(kErrArgument, "the frame pointer is missing");
        Span* oldest = OldestSpan([](Span& s) -> std::deque<Msu>& { return s.frames; });
        if (!oldest)
            return 0;
        g_taken = std::move(oldest->frames.front().bytes);
        oldest->frames.pop_front();
        *ppFrame = g_taken.data();
        return int(g_taken.size());
    }

    int KvdHdlc_GetToFile(int nCh, const char* szPath, int nMode, int nSlot)
    {
        KVD_CHANNEL(c);
        if (c->rec.active)
            return Records(nCh);
        if (!szPath)
            return Fail(kErrArgument, "the file name is missing");
        std::FILE* f = std::fopen(szPath, "wb");
        if (!f)
            return Fail(kErrFile, std::string("the file ") + szPath + " cannot be written");
        c->rec.file = f;
        return StartStream(c, nMode, nSlot, UINT64_MAX);
    }

    int KvdHdlc_StopGetToFile(int nCh)
    {
        KVD_CHANNEL(c);
        return StopStream(c);
    }

    int KvdHdlc_GetToMem(int nCh, void* pData, int nSize, int nStart, int nMode, int nSlot)
    {
        KVD_CHANNEL(c);
        if (c->rec.active)
            return Records(nCh);
        if (!pData || nSize <= 0 || nStart < 0 || nStart >= nSize)
            return Fail(kErrArgument, "the buffer, its size or its start is not one");
        c->rec.data = static_cast<uint8_t*>(pData);
        c->rec.offset = uint64_t(nStart);
        return StartStream(c, nMode, nSlot, uint64_t(nSize - nStart));
    }

    int KvdHdlc_StopGetToMem(int nCh)
    {
        KVD_CHANNEL(c);
        return StopStream(c);
    }

    int KvdHdlc_ClrRcvBuf(int nCh)
    {
        KVD_CHANNEL(c);
        if (Span* s = FrameSpan(*c))
            s->frames.clear();
        return 0;
    }
}
