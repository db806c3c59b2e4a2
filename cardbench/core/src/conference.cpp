#include "cardbench/conference.h"

#include "cardbench/program.h"

#include "kvkern.h"

#include <algorithm>

namespace cardbench
{

namespace
{

const char* ModeText(uint16_t mode)
{
    switch (mode)
    {
    case 0:
        return "SpeakerAlways";
    case 1:
        return "SpeakerDynamic";
    case 2:
        return "Listener";
    case 3:
        return "PlayVoice";
    default:
        return "";
    }
}

// How many entries of a list of room entries the library says it wrote.
int Written(int r, int room)
{
    return std::clamp(r, 0, room);
}

// Calls op for the channels first to last (compared unsigned) until one
// fails; false then.
template <class Op> bool EachInRange(unsigned first, unsigned last, Op op)
{
    for (unsigned long long ch = first; ch <= last; ++ch)
        if (op(static_cast<int>(ch)) == -1)
            return false;
    return true;
}

} // namespace

std::vector<ConfCore::Row> ConfCore::UpdateConfList()
{
    std::vector<Row> rows;
    if (KvdLnk_GetTotalConfInSys() <= 0)
        return rows;
    int32_t ids[KVD_MAX_CONF] = {};
    const int n = Written(KvdLnk_GetConfIdInSys(ids), KVD_MAX_CONF);
    for (int i = 0; i < n && i < KvdLnk_GetTotalConfInSys(); ++i)
    {
        const int id = ids[i];
        KVD_CONF_INFO info{};
        KvdLnk_GetConfInfo(id, &info);
        int32_t parties[KVD_MAX_CONF_PARTY] = {};
        const int listed = Written(KvdLnk_GetConfPartyId(id, parties), KVD_MAX_CONF_PARTY);
        const int members = std::min<int>(info.wMembers, listed);
        Row head{};
        head[0] = std::to_string(i + 1);
        head[1] = std::to_string(id);
        head[2] = std::to_string(info.wMembers);
        head[3] = std::to_string(info.wSpeakers);
        head[4] = std::to_string(info.wSpeaking);
        if (members == 0)
        {
            head[2] = "0";
            rows.push_back(head);
            continue;
        }
        for (int k = 0; k < members; ++k)
        {
            int ch = 0, speaking = 0, silence = 0;
            uint16_t mode = 0xFFFF;
            KvdLnk_GetConfPartyInfo(id, parties[k], &ch, &mode, &speaking, &silence);
            Row row = k == 0 ? head : Row{};
            row[5] = std::to_string(parties[k]);
            row[6] = std::to_string(ch);
            row[7] = ModeText(mode);
            row[8] = std::to_string(static_cast<uint16_t>(speaking));
            row[9] = std::to_string(silence);
            rows.push_back(row);
        }
    }
    return rows;
}

int ConfCore::EstablishConf(int max_member, int max_speaker, int max_speaking, int max_silence,
                            bool del_when_empty)
{
    const int id = KvdLnk_EstablishConf(max_member, max_speaker, max_speaking, max_silence, del_when_empty);
    if (id == -1)
        ShowApiError(hooks_, 0);
    return id;
}

bool ConfCore::DelConf(int id)
{
    if (KvdLnk_DelConf(id) == -1)
    {
        ShowApiError(hooks_, 0);
        return false;
    }
    return true;
}

bool ConfCore::AddToConf(const Members& m)
{
    auto add = [&](int ch)
    { return KvdLnk_AddToConf(m.id, ch, m.attribute, m.mask_dtmf, m.volume, m.leave_previous, m.priority); };
    if (!m.all)
    {
        if (add(m.ch) == -1)
        {
            ShowApiError(hooks_, 0);
            return false;
        }
        return true;
    }
    if (!EachInRange(m.first, m.last, add))
    {
        ShowApiError(hooks_, 0);
        return false;
    }
    return true;
}

void ConfCore::LeaveConf(const Members& m)
{
    if (!m.all)
    {
        if (KvdLnk_LeaveConf(m.ch) == -1)
            ShowApiError(hooks_, 0);
        return;
    }
    if (!EachInRange(m.first, m.last, KvdLnk_LeaveConf))
        ShowApiError(hooks_, 0);
}

void ConfCore::ReleaseAll()
{
    // The library holds at most KVD_MAX_CONF conferences: as many deletes
    // empty it.
    for (int round = 0; round < KVD_MAX_CONF && KvdLnk_GetTotalConfInSys() > 0; ++round)
    {
        int32_t ids[KVD_MAX_CONF] = {};
        if (KvdLnk_GetConfIdInSys(ids) <= 0 || KvdLnk_DelConf(ids[0]) == -1)
        {
            ShowApiError(hooks_, 0);
            return;
        }
    }
}

bool ConfCore::RandomConfs(const RandomValues& v, uint16_t priority, const std::function<int()>& rand)
{
    if (v.members <= 0 || v.max_member <= 0 || v.max_speaker <= 0 || v.max_speaking <= 0 ||
        v.max_silence <= 0)
        return false;
    const int groups = g_nMaxCh / v.members;
    std::vector<int> free;
    for (int ch = 0; ch < g_nMaxCh; ++ch)
        free.push_back(ch);
    for (int g = 0; g < groups; ++g)
    {
        const int id = KvdLnk_EstablishConf(v.max_member, v.max_speaker, v.max_speaking, v.max_silence, 1);
        if (id == -1)
        {
            ShowApiError(hooks_, 0);
            return false;
        }
        for (int added = 0; added < v.members && !free.empty();)
        {
            const size_t k = static_cast<size_t>(rand()) % free.size();
            const int ch = free[k];
            free.erase(free.begin() + static_cast<std::ptrdiff_t>(k));
            if (KvdLnk_AddToConf(id, ch, 0, 1, 0, 0, priority) == 0)
                ++added;
        }
    }
    return true;
}

} // namespace cardbench
