#include "cardbench/bus.h"

#include "cardbench/dialog_values.h"
#include "cardbench/program.h"

#include "kvkern.h"

#include <algorithm>

namespace cardbench
{

const char kNoChannelCount[] = "请选择最大通道数";
const char kSlotBelowChannels[] = "总线时隙号小于2×通路";

void BusCore::InitRows()
{
    rows_.assign(static_cast<size_t>(g_nMaxCh), Row{});
    for (int ch = 0; ch < g_nMaxCh; ++ch)
        rows_[static_cast<size_t>(ch)][0] = std::to_string(ch);
}

void BusCore::UpdateBusInfo()
{
    for (int ch = 0; ch < static_cast<int>(rows_.size()); ++ch)
    {
        const KVD_BUS_INFO* p = nullptr;
        if (KvdLnk_GetChBusInfo(ch, &p) < 0 || p == nullptr)
            continue;
        Row& row = rows_[static_cast<size_t>(ch)];
        row[1] = std::to_string(p->nToBus);
        row[2] = std::to_string(p->nVolume);
        row[3] = p->nListenFrom == -1 ? "" : std::to_string(p->nListenFrom);
        row[4] = std::to_string(p->nListeners);
        row[5].clear();
        const int listeners = p->pListeners == nullptr ? 0 : std::clamp(p->nListeners, 0, int(KVD_MAX_CH));
        for (int k = 0; k < listeners; ++k)
            row[5] += std::to_string(p->pListeners[k]) + " ";
    }
}

void BusCore::InterLinkSet(const Choice& c)
{
    if (KvdLnk_InterLinkSet(c.ch1, c.vlm1, c.ch2, c.vlm2) == -1)
        ShowErrorWithCode(hooks_);
    UpdateBusInfo();
}

void BusCore::InterLinkClr(const Choice& c)
{
    if (KvdLnk_InterLinkClr(c.ch1, c.ch2) == -1)
        ShowErrorWithCode(hooks_);
    UpdateBusInfo();
}

void BusCore::LinkFromCh(const Choice& c)
{
    KvdLnk_LinkFromCh(c.ch1, c.ch2, c.vlm2);
    UpdateBusInfo();
}

void BusCore::StopLinkFromCh(const Choice& c)
{
    KvdLnk_StopLinkFromCh(c.ch1, c.ch2);
    UpdateBusInfo();
}

bool BusCore::ChannelList(const Choice& c, std::vector<int>* list)
{
    if (c.count <= 0)
    {
        hooks_.MessageBox(kNoChannelCount, "错误");
        return false;
    }
    list->resize(static_cast<size_t>(c.count));
    for (int k = 0; k < c.count; ++k)
        (*list)[static_cast<size_t>(k)] = c.ch2 + k;
    return true;
}

void BusCore::LinkFromChList(const Choice& c)
{
    std::vector<int> list;
    if (!ChannelList(c, &list))
        return;
    KvdLnk_LinkFromChList(c.ch1, 0, list.data(), c.count);
    UpdateBusInfo();
}

void BusCore::StopLinkFromChList(const Choice& c)
{
    std::vector<int> list;
    if (!ChannelList(c, &list))
        return;
    KvdLnk_StopLinkFromChList(c.ch1, list.data(), c.count);
    UpdateBusInfo();
}

void BusCore::StopChBusLink(const Choice& c)
{
    KvdLnk_StopChBusLink(c.ch1);
    UpdateBusInfo();
}

bool BusCore::SlotAllowed(const Choice& c)
{
    if (c.slot < 2LL * KvdSys_GetMaxCh())
    {
        hooks_.MessageBox(kSlotBelowChannels);
        return false;
    }
    return true;
}

void BusCore::LinkToCTBus(const Choice& c)
{
    if (SlotAllowed(c))
        KvdLnk_LinkToCTBus(c.ch1, c.slot);
}

void BusCore::StopLinkToCTBus(const Choice& c)
{
    if (SlotAllowed(c))
        KvdLnk_StopLinkToCTBus(c.ch1, c.slot);
}

void BusCore::LinkFromCTBus(const Choice& c)
{
    if (SlotAllowed(c))
        KvdLnk_LinkFromCTBus(c.slot, c.ch1, c.vlm1);
}

void BusCore::StopLinkFromCTBus(const Choice& c)
{
    if (SlotAllowed(c))
        KvdLnk_StopLinkFromCTBus(c.slot, c.ch1);
}

} // namespace cardbench
