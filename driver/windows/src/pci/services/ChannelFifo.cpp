// The channels' rings in the shared blocks.
#include "services/ChannelFifo.h"

#include "kernel/rtl.h"

// Constant data: every channel of every board reads them, nothing writes them.
#define FILL16(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
#define FILL128(v) FILL16(v), FILL16(v), FILL16(v), FILL16(v), FILL16(v), FILL16(v), FILL16(v), FILL16(v)
const UCHAR IpSilenceALaw[IP_SILENCE_BYTES] = {FILL128(0xD5)};
const UCHAR IpSilenceMuLaw[IP_SILENCE_BYTES] = {FILL128(0x7F)};
#undef FILL128
#undef FILL16

VOID ChFifoLay(PFIFO_CTRL pQ, PUCHAR pSlot, USHORT wSize, PCWSTR pszFormat, USHORT wChNo)
{
    WCHAR name[FIFO_NAME_CHARS];
    RtlZeroMemory(name, sizeof(name));
    RtlStringCbPrintfW(name, sizeof(name), pszFormat, ULONG(wChNo));
    FIFO_InitShared(pQ, reinterpret_cast<PFIFO>(pSlot), ULONG(wSize) + 1, name);
}

VOID InitPlayFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize)
{
    ChFifoLay(&pCh->Play.Q, pSlot, wSize, u"VQDllToSys%d", pCh->wChNo);
    pCh->Play.pQ = &pCh->Play.Q;
}

VOID InitRecordFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize)
{
    ChFifoLay(&pCh->Rec.Q, pSlot, wSize, u"VQSysToDll%d", pCh->wChNo);
    pCh->Rec.pQ = &pCh->Rec.Q;
    pCh->Rec.wRingRd = 0;
    pCh->Rec.wRingWr = 0;
    pCh->Rec.dwStagingCount = 0;
    pCh->Rec.wAgcQuiet = 0;
    pCh->Rec.wAdpcmFill = 0;
    pCh->Rec.wAdpcmFrame = 0;
}

VOID InitIPStreamFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize, UCHAR bDown)
{
    IP_STREAM* s = &pCh->IpStream[bDown ? 0 : 1];
    ChFifoLay(&s->Q, pSlot, wSize, bDown ? u"VQDwnStrm%d" : u"VQUpStrm%d", pCh->wChNo);
    s->pQ = &s->Q;
}

VOID InitIPDllToSysFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize)
{
    ChFifoLay(&pCh->IpDllToSysQ, pSlot, wSize, u"pIP_DllToSys%d", pCh->wChNo);
    pCh->pIpDllToSysQ = &pCh->IpDllToSysQ;
}

VOID InitIPSysToDllFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize)
{
    ChFifoLay(&pCh->IpSysToDllQ, pSlot, wSize, u"pIP_SysToDll%d", pCh->wChNo);
    pCh->pIpSysToDllQ = &pCh->IpSysToDllQ;
}
