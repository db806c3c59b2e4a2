#include "kvtest/cfg_builder.h"

#include <algorithm>
#include <stdexcept>

namespace kvtest
{

namespace
{

constexpr uint8_t kDepth = 5;
constexpr uint16_t kUnit = 64;
constexpr uint16_t kPlay = 800;
constexpr uint16_t kRec = 480;
constexpr uint8_t kDtmfCounts = 0x23;
constexpr uint8_t kPlayFormat = 6;
constexpr uint8_t kRecFormat = 7;

void AgcTable(uint8_t* t)
{
    for (uint8_t i = 0; i < 15; ++i)
        t[i] = uint8_t(0x31 + i);
}

} // namespace

const std::vector<CfgFamilyInfo>& AllCfgFamilies()
{
    static const std::vector<CfgFamilyInfo> families = {
        {CfgFamily::HpiDigital, "HpiDigital", 16, 0}, {CfgFamily::Dsp5502Trunk, "Dsp5502Trunk", 290, 0},
        {CfgFamily::E1x16, "E1x16", 279, 0},          {CfgFamily::Recorder, "Recorder", 293, 0},
        {CfgFamily::Vesxtk, "Vesxtk", 320, 0},        {CfgFamily::Board120e, "Board120e", 325, 0},
        {CfgFamily::Board32e, "Board32e", 384, 0},    {CfgFamily::Module, "Module", 341, 0},
        {CfgFamily::UsageMode1, "UsageMode1", 16, 1}, {CfgFamily::Shv, "Shv", 282, 0},
        {CfgFamily::Board284, "Board284", 284, 0},
    };
    return families;
}

const CfgFamilyInfo& CfgFamilyOf(CfgFamily family)
{
    for (const auto& f : AllCfgFamilies())
        if (f.family == family)
            return f;
    throw std::invalid_argument("unknown configuration family");
}

CfgRecord MakeBCfg(uint16_t channels, uint8_t spans)
{
    CfgRecord r;
    r.bytes.assign(sizeof(B_CFG), 0);
    B_CFG* b = r.b();
    b->ucQueueDepth = kDepth;
    b->wQueueUnit = kUnit;
    b->wPlayBufSize = kPlay;
    b->wRecBufSize = kRec;
    b->bClockMaster = 1;
    b->wMaxBCh = channels;
    b->ucMaxPcm = spans;
    AgcTable(b->RecAgcTable);
    b->ChCfg.b[CCH_PLAY_FORMAT] = kPlayFormat;
    b->ChCfg.b[CCH_REC_FORMAT] = kRecFormat;
    b->ChCfg.b[CCH_DTMF_COUNTS] = kDtmfCounts;
    for (uint8_t s = 0; s < spans && s < KV_MAX_PCM_CFG; ++s)
    {
        b->PcmCfg[s].ucSsx = 2;
        b->PcmCfg[s].nSs7SignalingTS = 16;
        b->PcmCfg[s].dwBaudRate = 64;
        b->PcmCfg[s].dwCrcMode = 1;
    }
    b->dwSpan2Pcm = 0x76543210;
    b->dwHpiDspVariant = 2;
    return r;
}

CfgRecord MakeTbCfg(uint16_t entries, uint8_t extra)
{
    CfgRecord r;
    r.bytes.assign(sizeof(TB_CFG) + size_t(KV_CH_CFG_TB_BYTES) * entries, 0);
    TB_CFG* t = r.tb();
    t->ucQueueDepth = kDepth;
    t->wQueueUnit = kUnit;
    t->wPlayBufSize = kPlay;
    t->wRecBufSize = kRec;
    t->wChNum = entries;
    t->ucDtmfCounts = kDtmfCounts;
    t->nMaxFaxChNum = extra;
    AgcTable(t->RecAgcTable);
    for (uint16_t i = 0; i < entries; ++i)
    {
        uint8_t* e = r.tbEntry(i);
        e[TBCH_PLAY_FORMAT] = kPlayFormat;
        e[TBCH_REC_FORMAT] = kRecFormat;
        e[TBCH_CID_END_MS] = 200; // 200 ms
    }
    return r;
}

CfgRecord Make284Cfg(uint16_t channels)
{
    CfgRecord r;
    r.bytes.assign(sizeof(CFG_284), 0);
    CFG_284* c = r.c284();
    c->wChNum = channels;
    c->ucQueueDepth = kDepth;
    c->wQueueUnit = kUnit;
    c->wPlayBufSize = kPlay;
    c->wRecBufSize = kRec;
    c->wDwnStrmSize = 400;
    c->wUpStrmSize = 240;
    AgcTable(c->RecAgcTable);
    c->ChCfg.b[C284_PLAY_FORMAT] = kPlayFormat;
    c->ChCfg.b[C284_REC_FORMAT] = kRecFormat;
    c->ChCfg.b[C284_DTMF_COUNTS] = kDtmfCounts;
    return r;
}

CfgRecord MakeUsage1Cfg(uint16_t entries, uint16_t channels)
{
    CfgRecord r = MakeBCfg(channels, 4);
    size_t len = std::max(sizeof(B_CFG), size_t(KV_UM1_ENTRY_BASE) + size_t(KV_CH_CFG_TB_BYTES) * entries);
    r.bytes.resize(len, 0);
    r.b()->wRecBufSize = entries; // also the entry count
    return r;
}

CfgRecord MakeCfg(CfgFamily family)
{
    switch (family)
    {
    case CfgFamily::HpiDigital:
        return MakeBCfg(120, 4);
    case CfgFamily::Dsp5502Trunk:
        return MakeBCfg(120, 4);
    case CfgFamily::E1x16:
        return MakeBCfg(480, 16);
    case CfgFamily::Recorder:
        return MakeTbCfg(30, 2);
    case CfgFamily::Vesxtk:
        return MakeTbCfg(16);
    case CfgFamily::Board120e:
        return MakeBCfg(120, 4);
    case CfgFamily::Board32e:
        return MakeBCfg(240, 8);
    case CfgFamily::Module:
        return MakeTbCfg(8);
    case CfgFamily::UsageMode1:
        return MakeUsage1Cfg(96, 120);
    case CfgFamily::Shv:
        return MakeBCfg(32, 0);
    case CfgFamily::Board284:
        return Make284Cfg();
    }
    throw std::invalid_argument("unknown configuration family");
}

} // namespace kvtest
