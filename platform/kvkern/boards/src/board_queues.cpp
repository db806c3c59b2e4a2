#include "kvkern/board_queues.h"

#include "kvring.h"

#include <cstdio>

#include <unistd.h>

namespace kvkern
{
namespace
{

uint64_t PageSize()
{
    static const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    return page;
}

std::string Hex(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// The ring header at p gives the capacity S and indexes below it.
bool RingFits(FIFO* f, uint32_t S)
{
    uint32_t w = 0, r = 0;
    return f->dwSize == S && KvRing_Snapshot(f, S, &w, &r) == KVRING_OK;
}

} // namespace

QueueLayout LayoutOf(uint8_t depth, uint16_t unit, uint32_t channels, uint32_t workMode, uint16_t play,
                     uint16_t rec)
{
    QueueLayout l;
    l.channels = channels;
    l.queue = uint64_t(unit) * channels * depth * (workMode == 3 ? 30 : 1);
    l.queue = FIFO_ALIGN_UP(l.queue);
    l.playSlot = FIFO_SLOT_SIZE(uint64_t(play));
    l.recSlot = FIFO_SLOT_SIZE(uint64_t(rec));
    l.playBytes = play;
    l.recBytes = rec;
    return l;
}

bool IsMapped(uint64_t address, uint64_t length)
{
    if (length == 0 || address + length < address)
        return false;
    // The process's mappings in address order: the range must be covered
    // without a gap by mappings that may be read and written (a region
    // reserved without access rights is mapped too, but touching it faults).
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return false;
    uint64_t at = address;
    const uint64_t end = address + length;
    char line[512];
    while (at < end && std::fgets(line, sizeof line, maps))
    {
        unsigned long long from = 0, to = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%llx-%llx %4s", &from, &to, perms) != 3)
            continue;
        if (to <= at || from > at)
            continue;
        if (perms[0] != 'r' || perms[1] != 'w')
            break;
        at = to;
    }
    std::fclose(maps);
    return at >= end;
}

bool MapQueues(const HWINIT_OUT& reply, const QueueLayout& l, BoardQueues* queues, std::string* why)
{
    const uint64_t page = PageSize();
    const uint64_t msg = reply.pQ_SysToDll;
    const uint64_t voice = reply.pVoiceBase;
    const uint64_t msgBytes = 2 * l.queue;
    const uint64_t voiceBytes = (l.playSlot + l.recSlot) * l.channels;
    if (l.channels == 0 || l.queue <= FIFO_HEADER_SIZE)
        return *why = "the library's layout has no room for the queues", false;
    if (msg == 0 || msg % page != 0)
        return *why = "the message block is not at a page (" + Hex(msg) + ")", false;
    if (reply.pQ_DllToSys != msg + l.queue)
        return *why = "the command queue is at " + Hex(reply.pQ_DllToSys) +
                      ", not right after the message queue (" + Hex(msg + l.queue) + ")",
               false;
    if (voice == 0 || voice % page != 0)
        return *why = "the voice block is not at a page (" + Hex(voice) + ")", false;
    if (reply.pRecBase != voice + l.playSlot * l.channels)
        return *why = "the record rings are at " + Hex(reply.pRecBase) + ", not after the play rings (" +
                      Hex(voice + l.playSlot * l.channels) + ")",
               false;
    if (msg + msgBytes < msg || voice + voiceBytes < voice ||
        (msg < voice + voiceBytes && voice < msg + msgBytes))
        return *why = "the message and voice blocks overlap", false;
    if (!IsMapped(msg, msgBytes))
        return *why = "the message block at " + Hex(msg) + " is not mapped in this process", false;
    if (!IsMapped(voice, voiceBytes))
        return *why = "the voice block at " + Hex(voice) + " is not mapped in this process", false;

    BoardQueues q;
    q.queueCapacity = uint32_t(l.queue - FIFO_HEADER_SIZE);
    q.playCapacity = l.playBytes + 1;
    q.recCapacity = l.recBytes + 1;
    q.sysToDll = reinterpret_cast<FIFO*>(msg);
    q.dllToSys = reinterpret_cast<FIFO*>(msg + l.queue);
    if (!RingFits(q.sysToDll, q.queueCapacity) || !RingFits(q.dllToSys, q.queueCapacity))
        return *why = "a message queue's header does not give " + std::to_string(q.queueCapacity) +
                      " bytes with indexes below it",
               false;
    for (uint32_t c = 0; c < l.channels; ++c)
    {
        FIFO* p = reinterpret_cast<FIFO*>(voice + l.playSlot * c);
        FIFO* r = reinterpret_cast<FIFO*>(reply.pRecBase + l.recSlot * c);
        if (!RingFits(p, q.playCapacity) || !RingFits(r, q.recCapacity))
            return *why = "the rings of channel " + std::to_string(c) + " do not give " +
                          std::to_string(q.playCapacity) + " and " + std::to_string(q.recCapacity) +
                          " bytes with indexes below them",
                   false;
        q.play.push_back(p);
        q.rec.push_back(r);
    }
    *queues = std::move(q);
    return true;
}

} // namespace kvkern
