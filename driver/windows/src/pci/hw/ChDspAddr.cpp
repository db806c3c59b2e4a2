// A channel's DSP word addresses by board family.
#include "hw/ChDspAddr.h"

namespace
{

USHORT* Member(PCHANNEL pCh, USHORT wOffset)
{
    return reinterpret_cast<USHORT*>(reinterpret_cast<PUCHAR>(pCh) + wOffset);
}

} // namespace

VOID ChSetHpiDspAddr(PCHANNEL pCh, ULONG column)
{
    if (column >= HPI_ADDR_COLUMNS)
        return;
    const HPI_ADDR_BASES& b = g_HpiAddrBases[column];
    const ULONG id = pCh->wDspChFuncBlockId;
    const ULONG S = id * b.wSMul + b.wSBase;
    const ULONG T = id * b.wTMul + b.wTBase;
    for (const CH_ADDR_ROW& row : g_HpiAddrTable)
    {
        const CH_ADDR_TERM& t = row.Term[column];
        ULONG v;
        switch (t.ucFrom)
        {
        case CH_ADDR_S:
            v = S + t.wAdd;
            break;
        case CH_ADDR_T:
            v = T + t.wAdd;
            break;
        case CH_ADDR_ID:
            v = id * t.wMul + t.wAdd;
            break;
        case CH_ADDR_CH15:
            v = pCh->wChNo % 15 + t.wAdd;
            break;
        default:
            continue;
        }
        *Member(pCh, row.wMember) = USHORT(v);
    }
}

VOID ChSetDsp5502Addr(PCHANNEL pCh, const DSP_LAYOUT* pLayout)
{
    const ULONG ts = pCh->ucTs;
    const USHORT C = Dsp5502CmdSection(pLayout, ts);
    pCh->wFFTModeAddr = C;
    pCh->wHdcCmdAddr = C;
    pCh->wHdcCmd1Addr = USHORT(C + DSP5502_CMD1_OFS);
    pCh->wHdcCtrlAddr = USHORT(C + DSP5502_CTRL_OFS);
    pCh->wHdcAgcAddr = USHORT(C + DSP5502_AGC_OFS);
    pCh->wHdcTaParaAddr = USHORT(C + DSP5502_TA_PARA_OFS);
    pCh->wHdcToneAddr = USHORT(C + DSP5502_TONE_OFS);
    pCh->wHdcMixerAddr = USHORT(C + DSP5502_MIXER_OFS);
    pCh->wHdcGainAddr = USHORT(C + DSP5502_GAIN_OFS);
    pCh->wHdcRecRingAddr = Dsp5502RecRing(ts);
    pCh->wHdcPlayRingAddr = Dsp5502PlayRing(ts);
}

VOID ChSetMonitorAddr(PCHANNEL pCh, USHORT wParamBlock)
{
    pCh->wHdcParamCtrlAddr = DSP5502_MON_PARAM_CTRL;
    pCh->wHdcParamBlockAddr = wParamBlock;
    pCh->wHdlcCtrlRdAddr = DSP5502_HDLC_CTRL_RD;
    pCh->wHdlcCtrlWrAddr = DSP5502_HDLC_CTRL_WR;
}
