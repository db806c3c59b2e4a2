// The on-board time-slot layouts.
#include "hw/TsiLayout.h"

#include "hw/CtInterface.h"

namespace
{

#define TSI_TRY(expr)                                                                                        \
    do                                                                                                       \
    {                                                                                                        \
        const LONG rcTry_ = (expr);                                                                          \
        if (rcTry_ < 0)                                                                                      \
            return rcTry_;                                                                                   \
    } while (0)

const PCSTR kTraceStream = "stream Addr=%04x Data=%04x\n";
const PCSTR kTraceVoice = "Voice stream Addr=%04x Data=%04x\n";
const PCSTR kTraceGroup = "voice Stream nts =%d\n";

ULONG Layout(PBOARD pB)
{
    return BoardCodeRow(pB->wBoardMode)->ucTsiLayout;
}

VOID SetControl(PBOARD pB, USHORT wCtrl)
{
    io_WriteCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, 0, wCtrl);
}

// Output (D, d) := value, read back; pszTrace (address, value) when given.
LONG Put(PBOARD pB, ULONG D, ULONG d, USHORT wValue, PCSTR pszTrace)
{
    const USHORT wAddr = CtIfConnAddr(D, d);
    io_WriteCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, wAddr, wValue);
    const USHORT r = io_ReadCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, wAddr);
    if (pszTrace != nullptr)
        DbgPrint(pszTrace, wAddr, wValue);
    return r == wValue ? 1 : -3;
}

LONG Link(PBOARD pB, ULONG D, ULONG d, ULONG S, ULONG s, PCSTR pszTrace)
{
    return Put(pB, D, d, CtIfSource(S, s), pszTrace);
}

// (D, d) := (S, s), then (S, s) := (D, d).
LONG Both(PBOARD pB, ULONG D, ULONG d, ULONG S, ULONG s, PCSTR pszTrace)
{
    TSI_TRY(Link(pB, D, d, S, s, pszTrace));
    return Link(pB, S, s, D, d, pszTrace);
}

// The "PcmID=%d, stream Addr=%04x Data=%04x\n" form, which names the span.
LONG LinkPcm(PBOARD pB, ULONG p, ULONG D, ULONG d, ULONG S, ULONG s)
{
    const USHORT wAddr = CtIfConnAddr(D, d);
    const USHORT wValue = CtIfSource(S, s);
    io_WriteCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, wAddr, wValue);
    const USHORT r = io_ReadCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, wAddr);
    DbgPrint("PcmID=%d, stream Addr=%04x Data=%04x\n", p, wAddr, wValue);
    return r == wValue ? 1 : -3;
}

BOOLEAN Ss7Circuit(const PCM* pPcm)
{
    return pPcm->ucSsx == 7 && pPcm->nTs16AsCircuit != 0;
}

// Span position of PCM p: stream and the slot of timeslot t.
enum
{
    POS_PAIRS = 0, // stream p & 1, slot (p >> 1) + 4t
    POS_QUADS,     // stream p >> 2, slot (p & 3) + 4t
    POS_352,       // stream (p & 1) + 2 (p >> 3), slot ((p & 7) >> 1) + 4t
    POS_300,       // stream p >> 2, or 16 + ((p - 8) >> 2) from p 8; slot (p & 3) + 4t
};

VOID SpanPos(ULONG scheme, ULONG p, ULONG t, PULONG pStream, PULONG pSlot)
{
    switch (scheme)
    {
    case POS_QUADS:
        *pStream = p >> 2;
        *pSlot = (p & 3) + 4 * t;
        break;
    case POS_352:
        *pStream = (p & 1) + 2 * (p >> 3);
        *pSlot = ((p & 7) >> 1) + 4 * t;
        break;
    case POS_300:
        *pStream = p < 8 ? p >> 2 : 16 + ((p - 8) >> 2);
        *pSlot = (p & 3) + 4 * t;
        break;
    default:
        *pStream = p & 1;
        *pSlot = (p >> 1) + 4 * t;
        break;
    }
}

// ---------------------------------------------------------------------------
// The voice boards' blocks.

// How a voice layout places its spans and DSPs.
struct VoiceDesc
{
    ULONG scheme;      // POS_*
    ULONG sigBase;     // K: the signalling DSP streams from it
    BOOLEAN sigAnySsx; // every signalling type but SS1 qualifies (else SS7 and ISDN only)
    BOOLEAN sigAnyDsp; // every signalling DSP qualifies (else the first four)
    BOOLEAN sigPrint;  // the span line before each signalling connection
};

// The DSP side of voice timeslot t of group g of span stream s.
typedef VOID (*PFN_VOICE_DSP)(ULONG s, ULONG g, ULONG t, PULONG pD, PULONG pd);

VOID DspTfegtk(ULONG s, ULONG g, ULONG t, PULONG pD, PULONG pd)
{
    *pD = 8 + 2 * g + s;
    *pd = t;
}
VOID DspPairs4(ULONG s, ULONG g, ULONG t, PULONG pD, PULONG pd)
{
    *pD = 4 + 2 * g + s;
    *pd = t;
}
VOID DspQuads4(ULONG s, ULONG g, ULONG t, PULONG pD, PULONG pd)
{
    *pD = 4 + g + 4 * s;
    *pd = t;
}
VOID DspMode7(ULONG s, ULONG g, ULONG t, PULONG pD, PULONG pd)
{
    *pD = 14 + (g >> 1);
    *pd = t + 32 * ((s + 2 * g) & 3);
}
VOID Dsp300(ULONG s, ULONG g, ULONG t, PULONG pD, PULONG pd)
{
    if (s < 16)
    {
        *pD = 8 + g + 4 * s;
        *pd = t;
        return;
    }
    *pD = 4 + 2 * (s - 16) + (g >> 1);
    *pd = t + 32 * (g & 1);
}

// Every voice timeslot from tFirst to 31 of each group of each span
// stream: the DSP side from the span, then the span from the DSP side.
LONG VoiceBlock(PBOARD pB, const ULONG* pStreams, ULONG nStreams, ULONG nGroups, ULONG tFirst,
                PFN_VOICE_DSP pfnDsp)
{
    for (ULONG i = 0; i < nStreams; ++i)
    {
        const ULONG s = pStreams[i];
        for (ULONG g = 0; g < nGroups; ++g)
        {
            DbgPrint(kTraceGroup, g);
            for (ULONG t = tFirst; t < 32; ++t)
            {
                ULONG D, d;
                pfnDsp(s, g, t, &D, &d);
                TSI_TRY(Link(pB, D, d, s, g + 4 * t, kTraceVoice));
                TSI_TRY(Link(pB, s, g + 4 * t, D, d, kTraceVoice));
            }
        }
    }
    return 1;
}

// The signalling timeslot of every qualifying span, both ways with its
// signalling DSP's slot.
LONG SigBlock(PBOARD pB, const VoiceDesc* v)
{
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        const PCM* pPcm = &pB->pPcm[p];
        const ULONG T = pPcm->nSs7SignalingTS;
        const BOOLEAN kind =
            v->sigAnySsx ? pPcm->ucSsx != 1 : (pPcm->ucSsx == 7 || pPcm->ucSsx == 0 || pPcm->ucSsx == 2);
        if (!kind || T < 1 || T > 31 || Ss7Circuit(pPcm) || pPcm->ucDspSelTs == 255 ||
            (!v->sigAnyDsp && pPcm->ucDspSel >= 4))
            continue;
        if (v->sigPrint)
            DbgPrint("ucPcmId=%04x,nSs7SignalingTS=%04x,ucDspSelTs=%04x,ucDspSel=%04x\n", p, T,
                     pPcm->ucDspSelTs, pPcm->ucDspSel);
        ULONG S, s;
        SpanPos(v->scheme, p, T, &S, &s);
        TSI_TRY(Both(pB, S, s, v->sigBase + (pPcm->ucDspSel >> 1), 2 * pPcm->ucDspSelTs + 1, kTraceStream));
    }
    return 1;
}

// Every timeslot but the signalling one of the IP spans, in span order, on
// the IP module's ports from stream ipBase, both ways with the span's DSP
// stream from dspBase.
LONG IpBlock(PBOARD pB, ULONG ipBase, ULONG dspBase, BOOLEAN bIpFirst, PCSTR pszTrace)
{
    ULONG c = 0;
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        const PCM* pPcm = &pB->pPcm[p];
        if (pPcm->ucSsx != 9)
            continue;
        for (ULONG t = 1; t < 32; ++t)
        {
            if (t == pPcm->nSs7SignalingTS)
                continue;
            const ULONG I = ipBase + c / 128, i = c % 128;
            if (bIpFirst)
                TSI_TRY(Both(pB, I, i, dspBase + p, t, pszTrace));
            else
                TSI_TRY(Both(pB, dspBase + p, t, I, i, pszTrace));
            ++c;
        }
    }
    return 1;
}

const ULONG kSpanStreams[] = {0, 1};
const ULONG kSpanStreams300[] = {0, 1, 16, 17};

// ---------------------------------------------------------------------------
// The recording boards' blocks (work mode 1): toward the DSPs only.

// One group's two connections of timeslot t from the span streams a and b.
typedef VOID (*PFN_REC_DSP)(ULONG g, ULONG t, BOOLEAN second, PULONG pD, PULONG pd);

LONG RecordPair(PBOARD pB, ULONG a, ULONG b, PCSTR pszGroup, PFN_REC_DSP pfnDsp)
{
    for (ULONG g = 0; g < 4; ++g)
    {
        DbgPrint(pszGroup, g);
        for (ULONG t = 0; t < 32; ++t)
        {
            ULONG D, d;
            pfnDsp(g, t, FALSE, &D, &d);
            TSI_TRY(Link(pB, D, d, a, g + 4 * t, kTraceVoice));
            pfnDsp(g, t, TRUE, &D, &d);
            TSI_TRY(Link(pB, D, d, b, g + 4 * t, kTraceVoice));
        }
    }
    return 1;
}

VOID Rec295First(ULONG g, ULONG t, BOOLEAN second, PULONG pD, PULONG pd)
{
    *pD = 8 + 2 * g + (t >> 4);
    *pd = 2 * t + (second ? 1 : 0);
}
VOID Rec295Second(ULONG g, ULONG t, BOOLEAN second, PULONG pD, PULONG pd)
{
    *pD = 4 + g;
    *pd = 2 * t + (second ? 1 : 0);
}
VOID Rec323First(ULONG g, ULONG t, BOOLEAN second, PULONG pD, PULONG pd)
{
    *pD = 4 + 2 * g + (t >> 4);
    *pd = 2 * t + (second ? 1 : 0);
}
VOID Rec323Second(ULONG g, ULONG t, BOOLEAN second, PULONG pD, PULONG pd)
{
    *pD = 12 + g;
    *pd = 2 * t + (second ? 1 : 0);
}
VOID Rec326First(ULONG g, ULONG t, BOOLEAN second, PULONG pD, PULONG pd)
{
    *pD = 4 + 2 * g + (second ? 1 : 0);
    *pd = t;
}
VOID Rec326Second(ULONG g, ULONG t, BOOLEAN second, PULONG pD, PULONG pd)
{
    *pD = 12 + g;
    *pd = t + (second ? 32 : 0);
}
VOID Rec339(ULONG g, ULONG t, BOOLEAN second, PULONG pD, PULONG pd)
{
    *pD = 4 + 2 * g + (t >> 4);
    *pd = 2 * (t % 16) + (second ? 1 : 0);
}

// The signalling timeslot of every span toward (out, p + 1), from the span
// stream m[p & 3] at slot (p >> 2) + 4T; only for T below 32.
LONG RecordSig(PBOARD pB, ULONG out, const ULONG m[4], PCSTR pszTrace)
{
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        const ULONG T = pB->pPcm[p].nSs7SignalingTS;
        if (T >= 32)
            continue;
        TSI_TRY(Link(pB, out, p + 1, m[p & 3], (p >> 2) + 4 * T, pszTrace));
    }
    return 1;
}

// The signalling timeslot of every span of the pairs toward (12, p + 1),
// traced with the span; only for T below 32.
LONG PairsSigTo12(PBOARD pB)
{
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        const ULONG T = pB->pPcm[p].nSs7SignalingTS;
        if (T >= 32)
            continue;
        TSI_TRY(LinkPcm(pB, p, 12, p + 1, p & 1, (p >> 1) + 4 * T));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The standard span layout.

ULONG Groups(ULONG layout)
{
    switch (layout)
    {
    case TSI_LAYOUT_TFEGTK:
    case TSI_LAYOUT_STD_G4:
        return 4;
    case TSI_LAYOUT_STD_G2:
        return 2;
    case TSI_LAYOUT_STD_G1:
        return 1;
    default:
        return 0;
    }
}

const PCSTR kLoclinkVox = "stream_loclink(VOX):Downst=%d,slot=%d,UpCh=%d,slot=%d";

LONG Loclink(PBOARD pB, ULONG D, ULONG d, ULONG S, ULONG s, PCSTR pszTrace)
{
    const USHORT wAddr = CtIfConnAddr(D, d);
    const USHORT wValue = CtIfSource(S, s);
    io_WriteCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, wAddr, wValue);
    const USHORT r = io_ReadCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, wAddr);
    DbgPrint(pszTrace, D, d, S, s);
    return r == wValue ? 1 : -3;
}

// One timeslot of one span of the standard layout on the boards whose DSP
// streams the span records give.
LONG LoclinkTs(PBOARD pB, ULONG s, ULONG span, ULONG pcm, ULONG t, BOOLEAN toSpan)
{
    const PCM* P = &pB->pPcm[pcm];
    const ULONG wm = pB->dwWorkMode;
    const ULONG F = pB->dwFirstVoxDsp;
    const ULONG A = span % 4 + 4 * t;
    const ULONG V = P->ucVoxDspSel - F;
    if (wm != 3 && P->ucSsx == 1 && t == 16)
        return 1;
    if (wm == 3)
        return toSpan ? Loclink(pB, s, A, V, t, kLoclinkVox) : Loclink(pB, V, t, s, A, kLoclinkVox);
    if ((wm == 2 && t == 0) || (wm == 1 && toSpan))
        return 1;
    if (toSpan)
        DbgPrint("SPAN=%d,pcm=%d", span, pcm);
    else
        DbgPrint("SPAN=%d,pcm=%d,wDownTs=%d,nSs7SignalingTS=%d", span, pcm, t, P->nSs7SignalingTS);
    if (wm == 2)
        return toSpan ? Loclink(pB, s, A, P->ucDspSel - F, 2 * t - 1, kLoclinkVox)
                      : Loclink(pB, P->ucLinkDspSel[0] - F, 2 * t - 1, s, A, kLoclinkVox);
    if (t != P->nSs7SignalingTS)
        return toSpan ? Loclink(pB, s, A, V, t, "stream_loclink1(VOX):Downst=%d,slot=%d,UpCh=%d,slot=%d")
                      : Loclink(pB, V, t, s, A, "stream_loclink(VOX1):Downst=%d,slot=%d,UpCh=%d,slot=%d");
    ULONG sigStream, sigSlot;
    if (wm == 0)
    {
        sigStream = F == 4 ? (P->ucDspSel >> 1) + 2 : P->ucDspSel + 4u;
        sigSlot = 2 * P->ucDspSelTs + 1;
    }
    else
    {
        sigStream = F == 4 ? P->ucDspSel + 2u : P->ucDspSel + 4u;
        sigSlot = P->ucDspSelTs + 1u;
    }
    if (toSpan)
        return Loclink(pB, s, A, sigStream, sigSlot,
                       wm == 0 ? "stream_loclink(123450):Downst=%d,slot=%d,UpCh=%d,slot=%d"
                               : "stream_loclink(123451):Downst=%d,slot=%d,UpCh=%d,slot=%d");
    return Loclink(pB, sigStream, sigSlot, s, A,
                   wm == 0 ? "stream_loclink(12450):Downst=%d,slot=%d,UpCh=%d,slot=%d"
                           : "stream_loclink(12451):Downst=%d,slot=%d,UpCh=%d,slot=%d");
}

} // namespace

LONG stream_loclink(PBOARD pB, ULONG ulSrc, ULONG ulDst)
{
    const BOOLEAN toSpan = ulDst <= 1;
    const ULONG s = toSpan ? ulDst : ulSrc;
    const ULONG D = toSpan ? ulSrc : ulDst;
    const ULONG layout = Layout(pB);
    if (layout == TSI_LAYOUT_STD_DSP8)
    {
        for (ULONG g = 0; g < 4; ++g)
            for (ULONG t = 0; t < 32; ++t)
                TSI_TRY(toSpan ? Link(pB, s, g + 4 * t, D + g, t, nullptr)
                               : Link(pB, D + g, t, s, g + 4 * t, nullptr));
        return 1;
    }
    const ULONG G = Groups(layout);
    for (ULONG g = 0; g < G; ++g)
    {
        const ULONG span = g + 4 * s;
        const ULONG pcm = pB->wSpan2Pcm[span];
        // A span that the map sends past the board's span records has none
        // to read: it gets no connection.
        if (pcm >= pB->ucMaxPcm)
            continue;
        for (ULONG t = 0; t < 32; ++t)
            TSI_TRY(LoclinkTs(pB, s, span, pcm, t, toSpan));
    }
    return 1;
}

LONG stream_loclink_mode4(PBOARD pB)
{
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        const PCM* pPcm = &pB->pPcm[p];
        const ULONG s = p & 1;
        for (ULONG t = 0; t < 32; ++t)
        {
            const SS7_LINK_CTRL* pLink = &pPcm->Ss7Link[1 + t];
            if (!pLink->wEnabled)
                continue;
            const ULONG A = (p >> 1) + 4 * t;
            const ULONG d = pLink->ucSsxDspIdx;
            const ULONG k = pLink->ucSsxLink;
            const ULONG slot = 2 * (k + 4 * (d & 1)) + 1;
            const ULONG stream = d < 11 ? (d >> 1) + 2 : d - 4;
            TSI_TRY(Link(pB, s, A, stream, slot, kTraceStream));
            TSI_TRY(Link(pB, stream, slot, s, A, kTraceStream));
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The voice boards.

LONG stream_loclink_TFEGTK(PBOARD pB)
{
    if (Layout(pB) != TSI_LAYOUT_TFEGTK || pB->dwWorkMode != 0)
        return 1;
    const VoiceDesc v = {POS_PAIRS, 2, FALSE, FALSE, TRUE};
    TSI_TRY(VoiceBlock(pB, kSpanStreams, 2, 4, 1, DspTfegtk));
    TSI_TRY(SigBlock(pB, &v));
    return IpBlock(pB, 4, 8, TRUE, "ip stream Addr=%04x Data=%04x\n");
}

LONG stream_loclink_321(PBOARD pB)
{
    const ULONG layout = Layout(pB);
    const ULONG wm = pB->dwWorkMode;
    const BOOLEAN quads = layout == TSI_LAYOUT_321_QUADS;
    if ((layout != TSI_LAYOUT_321 && !quads) || (quads && wm != 0) || (wm != 0 && wm != 1 && wm != 3))
        return 1;
    TSI_TRY(VoiceBlock(pB, kSpanStreams, 2, 4, 1, quads ? DspQuads4 : DspPairs4));
    if (wm == 3)
        return 1;
    if (wm == 1)
    {
        for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
        {
            const PCM* pPcm = &pB->pPcm[p];
            const ULONG T = pPcm->nSs7SignalingTS;
            if (T < 1 || T > 31 || pPcm->ucSsx == 1 || Ss7Circuit(pPcm) || pPcm->ucDspSelTs == 255 ||
                pPcm->ucDspSel != 0)
                continue;
            TSI_TRY(Both(pB, p & 1, (p >> 1) + 4 * T, 16, p + 1, kTraceStream));
        }
        return 1;
    }
    const VoiceDesc v = {quads ? ULONG(POS_QUADS) : ULONG(POS_PAIRS), 16, FALSE, FALSE, !quads};
    TSI_TRY(SigBlock(pB, &v));
    return IpBlock(pB, 12, 4, TRUE, quads ? kTraceStream : "ip stream Addr=%04x Data=%04x\n");
}

LONG stream_loclink_VFSXTW_E1(PBOARD pB)
{
    const ULONG wm = pB->dwWorkMode;
    if (Layout(pB) != TSI_LAYOUT_VFSXTW_E1 || (wm != 0 && wm != 1))
        return 1;
    if (wm == 1)
        DbgPrint("stream_loclink_VFSXTW_E1 KVR Mode.\n");
    TSI_TRY(VoiceBlock(pB, kSpanStreams, 2, pB->ucMaxPcm / 2u, 1, DspPairs4));
    if (wm == 1)
        return PairsSigTo12(pB);
    const VoiceDesc v = {POS_PAIRS, 12, FALSE, FALSE, FALSE};
    TSI_TRY(SigBlock(pB, &v));
    return IpBlock(pB, 14, 4, FALSE, "ip Voice stream Addr=%04x Data=%04x\n");
}

LONG stream_loclink_VFSXTW_E1_mode7(PBOARD pB)
{
    if (Layout(pB) != TSI_LAYOUT_VFSXTW_E1 || pB->dwWorkMode != 7)
        return 1;
    const VoiceDesc v = {POS_PAIRS, 12, FALSE, FALSE, FALSE};
    TSI_TRY(VoiceBlock(pB, kSpanStreams, 2, 4, 1, DspMode7));
    return SigBlock(pB, &v);
}

LONG stream_loclink_352(PBOARD pB)
{
    if (Layout(pB) != TSI_LAYOUT_352 || pB->dwWorkMode != 0)
        return 1;
    for (ULONG S = 0; S < 8; ++S)
        for (ULONG g = 0; g < 4; ++g)
        {
            const ULONG q = 8 * (S >> 1) + 2 * g + (S & 1);
            const ULONG h = q >> 2, e = 32 * (q & 3);
            for (ULONG t = 1; t < 32; ++t)
            {
                SetControl(pB, CTIF_CTRL_CTBUS);
                TSI_TRY(Link(pB, 16 + h, e + t, S, g + 4 * t, kTraceVoice));
                SetControl(pB, CTIF_CTRL_LOCAL);
                TSI_TRY(Put(pB, S, g + 4 * t, USHORT(CTIF_CONN_FROM_CT | CtIfSource(h, e + t)), kTraceVoice));
            }
        }
    const VoiceDesc v = {POS_352, 8, FALSE, TRUE, FALSE};
    return SigBlock(pB, &v);
}

LONG stream_loclink_300(PBOARD pB)
{
    const ULONG layout = Layout(pB);
    if (layout != TSI_LAYOUT_300_NOVOX && (layout != TSI_LAYOUT_300 || pB->dwWorkMode != 0))
        return 1;
    if (layout == TSI_LAYOUT_300)
        TSI_TRY(VoiceBlock(pB, kSpanStreams300, 4, 4, 0, Dsp300));
    const VoiceDesc v = {POS_300, 2, TRUE, FALSE, FALSE};
    return SigBlock(pB, &v);
}

LONG stream_loclink_module(PBOARD pB)
{
    if (Layout(pB) != TSI_LAYOUT_MODULE)
        return 1;
    for (ULONG t = 1; t < 32; ++t)
        TSI_TRY(Both(pB, 4, t, 16, t - 1, kTraceVoice));
    ULONG c = 0;
    for (LONG k = 0; k <= LONG(pB->ucMaxPcm) - 2; ++k)
        for (ULONG t = 1; t < 32; ++t)
        {
            if (t == 16)
                continue;
            TSI_TRY(Both(pB, 5 + ULONG(k), t, 14 + c / 128, c % 128, kTraceVoice));
            ++c;
        }
    return 1;
}

// ---------------------------------------------------------------------------
// The recording boards.

LONG stream_loclink_295(PBOARD pB)
{
    const ULONG wm = pB->dwWorkMode;
    if (Layout(pB) != TSI_LAYOUT_295 || (wm != 1 && wm != 3))
        return 1;
    if (wm == 3)
    {
        for (ULONG s = 0; s < 2; ++s)
            for (ULONG g = 0; g < 4; ++g)
                for (ULONG t = 0; t < 32; ++t)
                    TSI_TRY(Link(pB, 8 + g + 4 * s, t + 32 * (g & 1), s, g + 4 * t, nullptr));
        for (ULONG base = 2; base <= 6; base += 4)
            for (ULONG g = 0; g < 4; ++g)
                for (ULONG t = 0; t < 32; ++t)
                    TSI_TRY(
                        Link(pB, base + (g >> 1), t + 32 * (g & 1), base == 2 ? 16 : 17, g + 4 * t, nullptr));
        return 1;
    }
    TSI_TRY(RecordPair(pB, 0, 1, kTraceGroup, Rec295First));
    TSI_TRY(RecordPair(pB, 16, 17, kTraceGroup, Rec295Second));
    const ULONG m[4] = {0, 1, 16, 17};
    return RecordSig(pB, 2, m, kTraceStream);
}

namespace
{

// The recording boards with two pairs of span streams, the second on
// streams 17 and 18, and the signalling toward stream 16.
LONG RecordTwoPairs(PBOARD pB, PCSTR pszGroup, PFN_REC_DSP pfnFirst, PFN_REC_DSP pfnSecond)
{
    TSI_TRY(RecordPair(pB, 0, 1, pszGroup, pfnFirst));
    TSI_TRY(RecordPair(pB, 17, 18, pszGroup, pfnSecond));
    const ULONG m[4] = {0, 1, 17, 18};
    return RecordSig(pB, 16, m, "Signaling stream Addr=%04x Data=%04x\n");
}

} // namespace

LONG stream_loclink_HGSXTK(PBOARD pB)
{
    if (Layout(pB) != TSI_LAYOUT_HGSXTK || pB->dwWorkMode != 1)
        return 1;
    return RecordTwoPairs(pB, "stream_loclink_HGSXTK voice Stream nts =%d\n", Rec323First, Rec323Second);
}

LONG stream_loclink_HGSXTK_S(PBOARD pB)
{
    // Outside work mode 1 there is nothing to do, which is no failure.
    if (Layout(pB) != TSI_LAYOUT_HGSXTK_S || pB->dwWorkMode != 1)
        return 1;
    return RecordTwoPairs(pB, "stream_loclink_HGSXTK_S voice Stream nts =%d\n", Rec326First, Rec326Second);
}

LONG stream_loclink_VFSXTW_R(PBOARD pB)
{
    if (Layout(pB) != TSI_LAYOUT_VFSXTW_R || pB->dwWorkMode != 1)
        return 1;
    TSI_TRY(RecordPair(pB, 0, 1, "stream_loclink_VFSXTW_R voice Stream nts =%d\n", Rec339));
    return PairsSigTo12(pB);
}

// ---------------------------------------------------------------------------
// The entry.

LONG __Stbus_Local_Link(PBOARD pB)
{
    SetControl(pB, CTIF_CTRL_LOCAL);
    if (io_ReadCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, 0) != CTIF_CTRL_LOCAL)
        return -3;
    const ULONG layout = Layout(pB);
    switch (layout)
    {
    case TSI_LAYOUT_TFEGTK:
    case TSI_LAYOUT_STD_G4:
    case TSI_LAYOUT_STD_G2:
    case TSI_LAYOUT_STD_G1:
        if (layout == TSI_LAYOUT_TFEGTK && pB->dwWorkMode == 0)
            return stream_loclink_TFEGTK(pB);
        if (pB->dwWorkMode == 4)
            return stream_loclink_mode4(pB);
        if (pB->ucIpEnable)
            return 1;
        [[fallthrough]];
    case TSI_LAYOUT_STD_DSP8:
    {
        // The four directions are written whatever the one before gave.
        const ULONG dirs[4][2] = {{8, 0}, {0, 8}, {12, 1}, {1, 12}};
        LONG result = 1;
        for (const auto& dir : dirs)
            if (stream_loclink(pB, dir[0], dir[1]) < 0)
                result = -3;
        return result;
    }
    case TSI_LAYOUT_295:
        return stream_loclink_295(pB);
    case TSI_LAYOUT_300:
    case TSI_LAYOUT_300_NOVOX:
        return stream_loclink_300(pB);
    case TSI_LAYOUT_321:
    case TSI_LAYOUT_321_QUADS:
        return stream_loclink_321(pB);
    case TSI_LAYOUT_HGSXTK:
        return stream_loclink_HGSXTK(pB);
    case TSI_LAYOUT_HGSXTK_S:
        return stream_loclink_HGSXTK_S(pB);
    case TSI_LAYOUT_VFSXTW_E1:
        return pB->dwWorkMode == 7 ? stream_loclink_VFSXTW_E1_mode7(pB) : stream_loclink_VFSXTW_E1(pB);
    case TSI_LAYOUT_VFSXTW_R:
        return stream_loclink_VFSXTW_R(pB);
    case TSI_LAYOUT_352:
        return stream_loclink_352(pB);
    default:
        return 0;
    }
}
