// The service thread of the enabled boards: each pass takes the messages the
// driver posted on every board's message queue and serves them into the
// channels' records, feeds the running plays into their play rings, takes
// the recorded bytes out of the record rings, sends the next DTMF digit,
// runs the signalling protocols' ticks and the library's timers, and then hands the queued events to their
// target without the lock held.
#include "events.h"
#include "library.h"
#include "timers.h"

#include "kvdllcmd.h"
#include "kvring.h"
#include "kvsysmsg.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace kvkern::lib
{
namespace
{

// A pass every 4 ms: half a tick of the boards.
constexpr auto kPass = std::chrono::milliseconds(4);

std::thread g_thread;
std::mutex g_stopMutex;
std::condition_variable g_wake;
bool g_stop = false;

uint32_t ChannelNumber(const Channel& c)
{
    return uint32_t(&c - Channels().data());
}

void EndPlay(Channel* c, int result)
{
    ForgetPlay(c);
    c->play.result = result;
    QueueEvent(KVD_EVT_PROC_PLAYEND, ChannelNumber(*c), uint32_t(result));
}

void EndRec(Channel* c)
{
    if (!c->rec.active)
        return;
    ForgetRec(c);
    QueueEvent(KVD_EVT_RECORD_END, ChannelNumber(*c), uint32_t(c->rec.taken));
}

// The driver's messages of one channel.
void ChannelMessage(Channel* c, uint8_t code, const uint8_t* d, uint16_t len)
{
    const uint32_t ch = ChannelNumber(*c);
    Play& p = c->play;
    const bool playMessage = code == SYS_PLAY_DATALEN || code == SYS_PLAY_END ||
                             code == SYS_PLAY_STOPBYDTMF || code == SYS_PLAY_STOPBYBARGEIN ||
                             code == SYS_PLAY_STOPBYCMD || code == SYS_PLAY_STOPBYMIX;
    // Until the driver answers a stop, the play messages are the stopped
    // play's.
    if (playMessage && p.stopsInFlight > 0)
    {
        if (code == SYS_PLAY_STOPBYCMD)
            --p.stopsInFlight;
        return;
    }
    if (Ss1Message(c, ch, code, d, len))
        return;
    VoxMessage(c, code, d, len);
    switch (code)
    {
    case SYS_DTMF_DIGIT:
        if (len >= 1)
        {
            if (c->digits.size() < KVD_NUMBER_SIZE - 1)
                c->digits += char(d[0]);
            QueueEvent(KVD_EVT_DTMF_RCV, ch, d[0]);
        }
        return;
    case SYS_SENDTONE_END:
    case SYS_SENDTONE_STOP:
        if (!c->sending)
            return;
        c->sending = false;
        if (!c->toSend.empty())
            c->toSend.erase(0, 1);
        if (c->toSend.empty())
            QueueEvent(KVD_EVT_SENDDTMF_END, ch, 0);
        return;
    case SYS_PLAY_DATALEN:
        if (len >= SYS_PLAY_DATALEN_LEN && p.active)
            p.played = std::min(p.total, p.played + uint64_t(d[0] | (d[1] << 8)));
        return;
    case SYS_PLAY_END:
        if (p.active)
        {
            p.played = p.fed;
            EndPlay(c, 1);
        }
        return;
    case SYS_PLAY_STOPBYDTMF:
        if (p.active)
            EndPlay(c, 2);
        return;
    case SYS_PLAY_STOPBYBARGEIN:
        if (p.active)
            EndPlay(c, 3);
        return;
    case SYS_PLAY_STOPBYMIX:
        if (p.active)
            EndPlay(c, 7);
        return;
    case SYS_REC_STOPBYDTMF:
        EndRec(c);
        return;
    case SYS_HOOK_CHG:
        if (len >= SYS_HOOK_CHG_LEN)
        {
            c->hook = d[0] ? 1 : 0;
            SetState(c, ch, c->hook ? KVD_CH_OFF_HOOK : KVD_CH_IDLE);
        }
        return;
    case SYS_RING_FIRST:
    case SYS_RING_CYCLE:
        if (!c->hook)
            SetState(c, ch, KVD_CH_RINGING);
        return;
    case SYS_CHLAD_RESULT:
        if (len >= SYS_CHLAD_RESULT_LEN && !c->vox.ignoreVoltage)
            c->lineVoltage = d[1] ? 132 + d[0] : 132 - d[0];
        return;
    case SYS_BARGEIN:
        if (len >= SYS_BARGEIN_LEN)
        {
            c->bargeIn = d[0] ? 1 : 0;
            if (c->bargeIn)
                QueueEvent(KVD_EVT_BARGEIN_DTC, ch, 1);
        }
        return;
    default:
        return;
    }
}

// The channel messages name the board's channel; the others its spans or
// the board itself.
void Serve(size_t board, Board& b, const FIFO_ITEM_HEAD& head, const uint8_t* d)
{
    ++b.counted.messages;
    if (head.ucCmd == SYS_TICK)
    {
        if (head.wLen == SYS_TICK_LEN)
        {
            ++b.counted.ticks;
            std::memcpy(&b.counted.lastTickCount, d, sizeof b.counted.lastTickCount);
            std::memcpy(&b.tick, d, sizeof b.tick);
        }
        return;
    }
    if (head.ucCmd == SYS_PCM_STATUS)
    {
        const size_t k = size_t(b.info.firstSpan) + head.wPara;
        if (head.wLen >= SYS_PCM_STATUS_LEN && head.wPara < b.info.spans && k < Spans().size())
            Spans()[k].status = d[0] | d[1] << 8;
        return;
    }
    // The signalling protocols take their messages first (calls.h).
    if (ServeCallMessage(board, head.ucCmd, head.wPara, d, head.wLen))
        return;
    switch (head.ucCmd)
    {
    case SYS_SS7SentMsu:
    case SYS_SS7RcvMsu:
    case SYS_SS7ChoMsu:
    case SYS_SS7RcvMtp2Status:
    case SYS_SS7RcvMtp2ErrCode:
    {
        const size_t k = size_t(b.info.firstSpan) + head.wPara;
        if (head.wPara < b.info.spans && k < Spans().size())
            ServeSs7Message(&Spans()[k], head.ucCmd, d, head.wLen);
        return;
    }
    case SYS_ISDNSentIFrm:
    case SYS_ISDNRcvIFrm:
    case SYS_ISDNRcvLapdStatus:
        return;
    case SYS_SPY_MSG:
        if (head.wPara < b.info.spans)
            ServeSpyMessage(b.info.firstSpan + head.wPara, d, head.wLen);
        return;
    case SYS_IP_RcvPacket:
    case SYS_SS7LinkSentMsu:
    case SYS_SS7LinkRcvMsu:
    case SYS_SS7LinkRcvMtp2Status:
        return;
    default:
        break;
    }
    const EnabledBoard& info = b.info;
    if (head.wPara >= info.channels)
        return;
    std::vector<Channel>& all = Channels();
    const size_t ch = size_t(info.firstChannel) + head.wPara;
    if (ch < all.size() && all[ch].board == int(board))
        ChannelMessage(&all[ch], head.ucCmd, d, head.wLen);
}

} // namespace

void FeedPlay(Channel* c, bool sendEnd)
{
    Play& p = c->play;
    if (!p.active || p.dataEnd)
        return;
    const BoardQueues& q = Boards()[size_t(c->board)].info.queues;
    FIFO* f = q.play[c->local];
    for (;;)
    {
        uint32_t w = 0, r = 0;
        if (KvRing_Snapshot(f, q.playCapacity, &w, &r) != KVRING_OK)
            return EndPlay(c, 5);
        uint32_t room = KvRing_FreeBytes(w, r, q.playCapacity);
        if (p.fed >= p.total || room == 0)
            break;
        const uint8_t* src = nullptr;
        uint32_t n = 0;
        if (p.data)
        {
            src = p.data + p.fed;
            n = uint32_t(std::min<uint64_t>(room, p.total - p.fed));
        }
        else
        {
            if (p.pending.empty())
            {
                p.pending.resize(size_t(std::min<uint64_t>(4096, p.total - p.fed)));
                const size_t got = std::fread(p.pending.data(), 1, p.pending.size(), p.file);
                p.pending.resize(got);
                if (got == 0)
                {
                    p.total = p.fed; // the file is shorter than the play
                    break;
                }
            }
            src = p.pending.data();
            n = uint32_t(std::min<size_t>(room, p.pending.size()));
        }
        uint8_t scaled[4096];
        src = ScalePlay(*c, src, &n, scaled);
        if (KvRing_Append(f, q.playCapacity, n, src) != KVRING_OK)
            return;
        p.fed += n;
        if (!p.data)
            p.pending.erase(p.pending.begin(), p.pending.begin() + long(n));
    }
    // The end of data carries the byte 1: the driver then applies the play
    // to the DSP before it pads and drains, also when the end follows the
    // start before the play has reached the DSP (all the data in the ring at
    // once); without it such a play would never be started on the DSP.
    static const uint8_t kApplyFirst = 1;
    if (sendEnd && p.fed >= p.total && SendCommand(*c, E_DLLCMD_PLAYDATAEND, &kApplyFirst, 1))
        p.dataEnd = true;
}

namespace
{

// Takes what the driver recorded; a record that reaches its limit is
// stopped.
void TakeRec(Channel* c)
{
    Rec& r = c->rec;
    const BoardQueues& q = Boards()[size_t(c->board)].info.queues;
    FIFO* f = q.rec[c->local];
    uint8_t buf[4096];
    for (;;)
    {
        uint32_t moved = 0;
        if (KvRing_Read(f, q.recCapacity, buf, sizeof buf, &moved) != KVRING_OK || moved == 0)
            break;
        if (!r.active)
            continue; // bytes of a record that has ended
        const uint32_t keep = uint32_t(std::min<uint64_t>(moved, r.limit - r.taken));
        if (r.data)
        {
            std::memcpy(r.data + r.offset, buf, keep);
            r.offset += keep;
        }
        else if (r.file && std::fwrite(buf, 1, keep, r.file) != keep)
            r.limit = r.taken + keep; // the file takes no more
        r.taken += keep;
        if (r.taken >= r.limit)
        {
            SendCommand(*c, E_DLLCMD_StopRecord, nullptr, 0);
            EndRec(c);
        }
    }
}

void SendNextDigit(Channel* c)
{
    if (c->sending || c->toSend.empty())
        return;
    const char d = c->toSend[0];
    uint8_t index = 0;
    if (d >= '0' && d <= '9')
        index = uint8_t(d - '0');
    else if (d >= 'A' && d <= 'D')
        index = uint8_t(10 + d - 'A');
    else if (d == '*')
        index = 14;
    else
        index = 15;
    if (SendCommand(*c, E_DLLCMD_SendTone, &index, 1))
        c->sending = true;
}

void Pass()
{
    std::vector<Board>& boards = Boards();
    for (size_t b = 0; b < boards.size(); ++b)
        ServeMessages(b);
    for (Channel& c : Channels())
    {
        if (c.play.active)
            FeedPlay(&c, true);
        TakeRec(&c);
        SendNextDigit(&c);
        VoxTick(&c);
    }
    GiveSs7Credits();
    TickCalls();
    RunTimers();
}

void Run()
{
    for (;;)
    {
        std::vector<Event> events;
        KVD_EVT_MODE mode{};
        std::unique_lock<std::mutex> delivering(g_deliverMutex);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (Enabled())
                Pass();
            TakeEvents(&events, &mode);
        }
        for (const Event& e : events)
            mode.pfnPost(mode.pContext, uint32_t(KVD_EVT_BASE + e.code), e.channel, e.value);
        delivering.unlock();
        std::unique_lock<std::mutex> lock(g_stopMutex);
        if (g_wake.wait_for(lock, kPass, [] { return g_stop; }))
            return;
    }
}

} // namespace

void ServeMessages(size_t board)
{
    Board& b = Boards()[board];
    const BoardQueues& q = b.info.queues;
    if (b.broken || !q.sysToDll)
        return;
    for (;;)
    {
        uint32_t len = 0;
        int status = KVRING_OK;
        FIFO_ITEM* item = KvRing_PeekMsg(q.sysToDll, q.queueCapacity, &len, &status);
        if (!item)
        {
            b.broken = status != KVRING_EMPTY;
            return;
        }
        // The item is copied out once: the head checked by the peek, then
        // the payload it gives.
        FIFO_ITEM_HEAD head = KvRing_CopyHead(reinterpret_cast<const uint8_t*>(item));
        head.wLen = uint16_t(len - FIFO_ITEM_HEAD_SIZE);
        uint8_t data[65536];
        for (uint32_t i = 0; i < head.wLen; ++i)
            data[i] = KvRing_ReadOnce(item->Msg.ucData + i);
        KvRing_RemoveMsg(q.sysToDll, q.queueCapacity, item, len);
        Serve(board, b, head, data);
    }
}

void ForgetPlay(Channel* c)
{
    Play& p = c->play;
    if (p.file)
        std::fclose(p.file);
    p.file = nullptr;
    p.data = nullptr;
    p.pending.clear();
    p.owned.clear();
    p.active = false;
    p.paused = false;
}

void ForgetRec(Channel* c)
{
    Rec& r = c->rec;
    if (r.file)
        std::fclose(r.file);
    r.file = nullptr;
    r.data = nullptr;
    r.active = false;
}

void StartService()
{
    {
        std::lock_guard<std::mutex> lock(g_stopMutex);
        g_stop = false;
    }
    g_thread = std::thread(Run);
}

void StopService()
{
    if (!g_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(g_stopMutex);
        g_stop = true;
    }
    g_wake.notify_all();
    g_thread.join();
}

} // namespace kvkern::lib
