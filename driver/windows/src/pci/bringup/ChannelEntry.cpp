// The channel-entry reader: one routine over a table of entry layouts (the
// 82-byte TB_CFG entry with the fields it takes from the record's board
// fields, the common entry of B_CFG, the entry of the code-284 record).
#include "bringup/BringUp.h"

namespace
{

// Where a field lies: in the entry, in the record's board fields, or nowhere
// (the channel member is then left as it is).
enum : UCHAR
{
    FROM_NONE = 0,
    FROM_ENTRY = 1,
    FROM_BOARD = 2,
};

struct Field
{
    UCHAR ucFrom;
    UCHAR ucOff;
};

constexpr Field E(ULONG off)
{
    return Field{FROM_ENTRY, UCHAR(off)};
}
constexpr Field B(ULONG off)
{
    return Field{FROM_BOARD, UCHAR(off)};
}

struct EntryLayout
{
    Field CtrlByte, PlayFormat, RecFormat, ToneOnMs, ToneOffMs;
    Field DtmfParam1, DtmfCounts, DtmfParam4;
    Field RecStopLen, RecStopDigits, RecOptionLow, RecOptionHigh;
    Field PlayStopA, PlayStopB, PlayStopLen, PlayStopDigits;
    Field TaBytes, TaBlock, TaWord[4], TaDword1, TaDword2, TaWord5, TaWord6, ChOption;
    Field TimingByte, TimingDword;
    Field CfgWord, CfgByte0, CfgByte1, CfgByte2, CfgByte3, CfgByte4, CfgByte5, CfgByte6, CfgByte7;
    Field BiEnable, ToneByte, GainByte, LinkFlag;
    Field LineByte0, LineByte1, LineBytes, LineByte5, LineByte6, LineWord, CidEndMs;
    Field IpDtmf;
    BOOLEAN bStopOptBytes; // the play stop options are bytes (else 32-bit words)
    BOOLEAN bHdcCtrlWord;  // wHdcCtrlWord is built
    BOOLEAN bHdcRecTb;     // ... with the TB record's third record format
    BOOLEAN bHdcGain;      // wHdcGainValue is built
};

// By CH_ENTRY_*; a field a layout does not name lies nowhere.
// clang-format off
constexpr EntryLayout kLayouts[CH_ENTRY_COUNT] = {
    // CH_ENTRY_TB: the board fields give the DTMF counts, the tone-analysis
    // bytes, block and words and the barge-in minimum level.
    {.CtrlByte = E(TBCH_CTRL_BYTE), .PlayFormat = E(TBCH_PLAY_FORMAT), .RecFormat = E(TBCH_REC_FORMAT),
     .ToneOnMs = E(TBCH_TONE_ON_MS), .ToneOffMs = E(TBCH_TONE_OFF_MS),
     .DtmfParam1 = E(TBCH_DTMF_PARAM1), .DtmfCounts = B(26), .DtmfParam4 = E(TBCH_DTMF_PARAM4),
     .RecStopLen = E(TBCH_REC_STOP_LEN), .RecStopDigits = E(TBCH_REC_STOP_DIGITS),
     .RecOptionLow = E(TBCH_REC_OPTION_LOW), .RecOptionHigh = E(TBCH_REC_OPTION_HIGH),
     .PlayStopA = E(TBCH_PLAY_STOP_A), .PlayStopB = E(TBCH_PLAY_STOP_B),
     .PlayStopLen = E(TBCH_PLAY_STOP_LEN), .PlayStopDigits = E(TBCH_PLAY_STOP_DIGITS),
     .TaBytes = B(35), .TaBlock = B(27), .TaWord = {B(44), B(46), B(40), B(42)},
     .TaWord5 = E(TBCH_TA_WORD5), .TaWord6 = E(TBCH_TA_WORD6), .ChOption = B(14),
     .CfgByte0 = E(TBCH_CFG_BYTE0), .CfgByte1 = E(TBCH_CFG_BYTE1), .CfgByte2 = E(TBCH_CFG_BYTE2),
     .CfgByte3 = E(TBCH_CFG_BYTE3), .CfgByte4 = E(TBCH_CFG_BYTE4), .CfgByte5 = E(TBCH_CFG_BYTE5),
     .CfgByte6 = E(TBCH_CFG_BYTE6), .CfgByte7 = E(TBCH_CFG_BYTE7),
     .BiEnable = E(TBCH_BI_ENABLE), .ToneByte = E(TBCH_TONE_BYTE), .GainByte = E(TBCH_GAIN_BYTE),
     .LineByte0 = E(TBCH_LINE_BYTE0), .LineByte1 = E(TBCH_LINE_BYTE1), .LineBytes = E(TBCH_LINE_BYTES),
     .LineByte5 = E(TBCH_LINE_BYTE5), .LineByte6 = E(TBCH_LINE_BYTE6), .LineWord = E(TBCH_LINE_WORD),
     .CidEndMs = E(TBCH_CID_END_MS),
     .bStopOptBytes = TRUE, .bHdcCtrlWord = TRUE, .bHdcRecTb = TRUE, .bHdcGain = FALSE},
    // CH_ENTRY_DIGITAL: the common entry of B_CFG.
    {.CtrlByte = E(CCH_CTRL_BYTE), .PlayFormat = E(CCH_PLAY_FORMAT), .RecFormat = E(CCH_REC_FORMAT),
     .ToneOnMs = E(CCH_TONE_ON_MS), .ToneOffMs = E(CCH_TONE_OFF_MS),
     .DtmfParam1 = E(CCH_DTMF_PARAM1), .DtmfCounts = E(CCH_DTMF_COUNTS), .DtmfParam4 = E(CCH_DTMF_PARAM4),
     .RecStopLen = E(CCH_REC_STOP_LEN), .RecStopDigits = E(CCH_REC_STOP_DIGITS),
     .RecOptionLow = E(CCH_REC_OPTION_LOW), .RecOptionHigh = E(CCH_REC_OPTION_HIGH),
     .PlayStopA = E(CCH_PLAY_STOP_A), .PlayStopB = E(CCH_PLAY_STOP_B),
     .PlayStopLen = E(CCH_PLAY_STOP_LEN), .PlayStopDigits = E(CCH_PLAY_STOP_DIGITS),
     .TaBytes = E(CCH_TA_BYTES), .TaBlock = E(CCH_TA_BLOCK),
     .TaWord = {E(CCH_TA_WORDS), E(CCH_TA_WORDS + 2), E(CCH_TA_WORDS + 4), E(CCH_TA_WORDS + 6)},
     .TaDword1 = E(CCH_TA_DWORD1), .TaDword2 = E(CCH_TA_DWORD2),
     .TaWord5 = E(CCH_TA_WORD5), .TaWord6 = E(CCH_TA_WORD6), .ChOption = E(CCH_CH_OPTION),
     .TimingByte = E(CCH_TIMING_BYTE), .TimingDword = E(CCH_TIMING_DWORD),
     .CfgWord = E(CCH_CFG_WORD), .CfgByte1 = E(CCH_CFG_BYTE1), .CfgByte3 = E(CCH_CFG_BYTE3),
     .CfgByte5 = E(CCH_CFG_BYTE5), .CfgByte6 = E(CCH_CFG_BYTE6), .CfgByte7 = E(CCH_CFG_BYTE7),
     .BiEnable = E(CCH_BI_ENABLE), .ToneByte = E(CCH_TONE_BYTE), .GainByte = E(CCH_GAIN_BYTE),
     .LinkFlag = E(CCH_LINK_FLAG),
     .bStopOptBytes = FALSE, .bHdcCtrlWord = TRUE, .bHdcRecTb = FALSE, .bHdcGain = TRUE},
    // CH_ENTRY_284: the entry of the code-284 record; its tone-analysis
    // words lie in the order 3, 4, 1, 2.
    {.CtrlByte = E(C284_CTRL_BYTE), .PlayFormat = E(C284_PLAY_FORMAT), .RecFormat = E(C284_REC_FORMAT),
     .ToneOnMs = E(C284_TONE_ON_MS), .ToneOffMs = E(C284_TONE_OFF_MS),
     .DtmfParam1 = E(C284_DTMF_PARAM1), .DtmfCounts = E(C284_DTMF_COUNTS), .DtmfParam4 = E(C284_DTMF_PARAM4),
     .RecStopLen = E(C284_REC_STOP_LEN), .RecStopDigits = E(C284_REC_STOP_DIGITS),
     .RecOptionLow = E(C284_REC_OPTION_LOW), .RecOptionHigh = E(C284_REC_OPTION_HIGH),
     .PlayStopA = E(C284_PLAY_STOP_A), .PlayStopB = E(C284_PLAY_STOP_B),
     .PlayStopLen = E(C284_PLAY_STOP_LEN), .PlayStopDigits = E(C284_PLAY_STOP_DIGITS),
     .TaBytes = E(C284_TA_BYTES), .TaBlock = E(C284_TA_BLOCK),
     .TaWord = {E(C284_TA_WORDS + 4), E(C284_TA_WORDS + 6), E(C284_TA_WORDS), E(C284_TA_WORDS + 2)},
     .TaDword1 = E(C284_TA_DWORD1), .TaDword2 = E(C284_TA_DWORD2),
     .TaWord5 = E(C284_TA_WORD5), .TaWord6 = E(C284_TA_WORD6), .ChOption = E(C284_CH_OPTION),
     .CfgWord = E(C284_CFG_WORD), .CfgByte1 = E(C284_CFG_BYTE1), .CfgByte3 = E(C284_CFG_BYTE3),
     .CfgByte5 = E(C284_CFG_BYTE5), .CfgByte6 = E(C284_CFG_BYTE6), .CfgByte7 = E(C284_CFG_BYTE7),
     .BiEnable = E(C284_BI_ENABLE), .ToneByte = E(C284_TONE_BYTE), .GainByte = E(C284_GAIN_BYTE),
     .LinkFlag = E(C284_LINK_FLAG), .IpDtmf = E(C284_IP_DTMF),
     .bStopOptBytes = FALSE, .bHdcCtrlWord = FALSE, .bHdcRecTb = FALSE, .bHdcGain = TRUE},
};
// clang-format on

struct Source
{
    const UCHAR* pEntry;
    const UCHAR* pBoard;

    const UCHAR* At(Field f) const
    {
        if (f.ucFrom == FROM_ENTRY)
            return pEntry + f.ucOff;
        if (f.ucFrom == FROM_BOARD && pBoard != nullptr)
            return pBoard + f.ucOff;
        return nullptr;
    }
    UCHAR Byte(Field f) const { return *At(f); }
    USHORT Word(Field f) const { return CfgRd16(At(f)); }
    ULONG Dword(Field f) const { return CfgRd32(At(f)); }
};

// Play format bits of wCtrlWord and wHdcCtrlWord.
USHORT PlayBits(UCHAR fmt)
{
    return fmt == 7 ? 0x01 : fmt == 17 ? 0x02 : 0;
}
USHORT RecBits(UCHAR fmt)
{
    return fmt == 7 ? 0x10 : fmt == 17 ? 0x20 : 0;
}
USHORT HdcPlayBits(UCHAR fmt)
{
    return fmt == 7 ? 0x02 : fmt == 17 ? 0x04 : 0;
}
USHORT HdcRecBits(UCHAR fmt, BOOLEAN tb)
{
    if (fmt == 7)
        return 0x20;
    if (fmt == 17)
        return 0x40;
    if (tb && fmt == 0x83)
        return 0x60;
    return 0;
}

VOID DtmfCounts(PCHANNEL pCh, UCHAR counts)
{
    UCHAR on = counts & 0x0F;
    UCHAR off = counts >> 4;
    if (on == 0)
        on = 1;
    else if (on >= 7)
        on = 6;
    if (off >= 7)
        off = 6;
    else if (off == 0)
        off = on < 3 ? 1 : 2;
    pCh->DtmfRcv.ucDtmfMinHits = on;
    pCh->DtmfRcv.ucDtmfOffCount = off;
}

// Stop digits: a length byte, the digits, then a 0 byte; a length beyond
// the member's room is cut to it.
VOID StopDigits(UCHAR* pDst, const Source& s, Field len, Field digits)
{
    ULONG n = s.Byte(len);
    if (n > KV_STOP_DIGITS_MAX)
        n = KV_STOP_DIGITS_MAX;
    RtlCopyMemory(pDst, s.At(digits), n);
    pDst[n] = 0;
}

// Copies a byte field to a member when the layout has it.
template <class T> VOID Take(T& member, const Source& s, Field f)
{
    if (s.At(f) != nullptr)
        member = s.Byte(f);
}

} // namespace

VOID ChReadEntry(PCHANNEL pCh, ULONG kind, const UCHAR* pEntry, const UCHAR* pBoardCfg)
{
    if (kind >= CH_ENTRY_COUNT)
        return;
    const EntryLayout& L = kLayouts[kind];
    const Source s{pEntry, pBoardCfg};

    const UCHAR ctrl = s.Byte(L.CtrlByte);
    const UCHAR playFormat = s.Byte(L.PlayFormat);
    const UCHAR recFormat = s.Byte(L.RecFormat);
    const UCHAR recLow = s.Byte(L.RecOptionLow);
    const UCHAR recHigh = s.Byte(L.RecOptionHigh);
    pCh->wCtrlWord = USHORT((ctrl << 8) + PlayBits(playFormat) + RecBits(recFormat));
    pCh->ToneSend.wToneOnTicks = USHORT(s.Word(L.ToneOnMs) / 8);
    pCh->ToneSend.wToneOffTicks = USHORT(s.Word(L.ToneOffMs) / 8);
    pCh->DtmfRcv.ucParam1 = s.Byte(L.DtmfParam1);
    DtmfCounts(pCh, s.Byte(L.DtmfCounts));
    pCh->DtmfRcv.ucParam4 = s.Byte(L.DtmfParam4);
    StopDigits(pCh->Rec.ucStopDigits, s, L.RecStopLen, L.RecStopDigits);
    pCh->Rec.wRecOption = USHORT(recLow + (recHigh << 8));
    pCh->Rec.wRecOptionLow = recLow;
    pCh->Play.ucFormat = playFormat;
    pCh->Play.dwStopOptA = L.bStopOptBytes ? s.Byte(L.PlayStopA) : s.Dword(L.PlayStopA);
    pCh->Play.dwStopOptB = L.bStopOptBytes ? s.Byte(L.PlayStopB) : s.Dword(L.PlayStopB);
    StopDigits(pCh->Play.ucStopDigits, s, L.PlayStopLen, L.PlayStopDigits);

    // The tone-analysis enable byte follows the fifth tone-analysis byte.
    const UCHAR* ta = s.At(L.TaBytes);
    RtlCopyMemory(pCh->ucTaBytes, ta, 5);
    pCh->bTaEnable = ta[4] != 0 ? 1 : 0;
    RtlCopyMemory(pCh->ucTaBlock, s.At(L.TaBlock), 8);
    for (ULONG w = 0; w < 4; ++w)
        pCh->wTaWord[w] = s.Word(L.TaWord[w]);
    if (s.At(L.TaDword1) != nullptr)
        pCh->dwTaDword[0] = s.Dword(L.TaDword1);
    if (s.At(L.TaDword2) != nullptr)
        pCh->dwTaDword[1] = s.Dword(L.TaDword2);
    pCh->BiCtrl.wHitsNeeded = USHORT(s.Word(L.TaWord5) >> 4);
    pCh->BiCtrl.wLevel = s.Word(L.TaWord6);
    pCh->BiCtrl.dwMinLevel = s.Dword(L.ChOption);

    if (s.At(L.TimingByte) != nullptr)
    {
        pCh->Ss1.dwCasDebounce = s.Byte(L.TimingByte) >> 3;
        pCh->Ss1.dwR2MinTicks = s.Dword(L.TimingDword) / 8;
        pCh->Ss1.dwSpyCasDebounce = pCh->Ss1.dwCasDebounce;
        pCh->Ss1.dwSpyR2MinTicks = pCh->Ss1.dwR2MinTicks;
    }

    if (s.At(L.CfgWord) != nullptr)
        pCh->wCfgWord = s.Word(L.CfgWord);
    Take(pCh->ucCfgByte0, s, L.CfgByte0);
    Take(pCh->ucEnergyDetCfg, s, L.CfgByte1);
    Take(pCh->ucCfgByte2, s, L.CfgByte2);
    Take(pCh->bNoEnergyGate, s, L.CfgByte3);
    Take(pCh->ucCfgByte4, s, L.CfgByte4);
    Take(pCh->ucCfgByte5, s, L.CfgByte5);
    Take(pCh->ucFlagA, s, L.CfgByte6);
    Take(pCh->ucFlagB, s, L.CfgByte7);
    Take(pCh->ucBIEnableCfg, s, L.BiEnable);
    Take(pCh->ucToneCfg, s, L.ToneByte);
    Take(pCh->ucGainCfg, s, L.GainByte);
    if (L.bHdcGain)
        pCh->wHdcGainValue = USHORT((s.Byte(L.ToneByte) << 8) + s.Byte(L.GainByte));
    if (L.bHdcCtrlWord)
        pCh->wHdcCtrlWord =
            USHORT((ctrl << 8) + HdcPlayBits(playFormat) + HdcRecBits(recFormat, L.bHdcRecTb));
    pCh->wHdcAgc = USHORT((recLow << 8) + recHigh);
    // An entry without the link flag is an analog entry, whose link is on.
    pCh->ucMixPlayCfg = s.At(L.LinkFlag) != nullptr ? s.Byte(L.LinkFlag) : 1;

    Take(pCh->ucLineCfg[0], s, L.LineByte0);
    Take(pCh->ucLineCfg[1], s, L.LineByte1);
    if (s.At(L.LineBytes) != nullptr)
        RtlCopyMemory(pCh->ucLineBytes, s.At(L.LineBytes), 4);
    Take(pCh->ucLineByte5, s, L.LineByte5);
    Take(pCh->ucLineByte6, s, L.LineByte6);
    Take(pCh->wLineWord, s, L.LineWord);
    if (s.At(L.CidEndMs) != nullptr)
    {
        USHORT cid = s.Word(L.CidEndMs);
        if (cid < 100)
            cid = 100;
        else if (cid > 500)
            cid = 500;
        pCh->CidRcv.wEndTicks = USHORT(cid / 8);
    }
    Take(pCh->ucIpDtmfMode, s, L.IpDtmf);
}
