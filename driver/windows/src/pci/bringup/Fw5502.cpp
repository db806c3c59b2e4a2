// The DSP5502 firmware of the 9054 boards: image upload with read-back, the
// set-up words, the start, and the firmware plan of each board group.
#include "bringup/BringUp.h"
#include "bringup/Firmware.h"
#include "core/BoardFirmware.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/BinFile.h"

namespace
{

const USHORT kRunWord = 0xC0;
const USHORT kEntryWord = 0xC2;
const USHORT kRun = 0x1000;
const USHORT kSs7Rate = 0x9100;
const USHORT kSs7Mask = 0x9108;
const USHORT kIsdnMask = 0x2A28;
const USHORT kIsdnLinks = 0x2A38;
const USHORT kStartMode = 0xDCF0;
const USHORT kSlotWordPage = 0xBE00;
const USHORT kSlotWord = 0xBE3E;
const USHORT kHdlcStart = 0x0C00;
const USHORT kHdlcSlot = 0x0C0A;

VOID Fail(PBOARD pB, PCWSTR pszText)
{
    BSetLastError(pB->pDevExt, pszText);
}

VOID WriteWord(PBOARD pB, UCHAR ucDsp, USHORT wAddr, USHORT wValue)
{
    BOARD_OPS_CALL(pB, WriteDsp32, pB->pDevExt, &pB->DspWin, ucDsp, wAddr, &wValue, 1);
}

PPCM SpanOf(PBOARD pB, ULONG p)
{
    return pB->pPcm != nullptr && p < pB->ucMaxPcm ? &pB->pPcm[p] : nullptr;
}

// The SS7 words of link k: rate code and octet mask.
VOID Ss7Rate(PBOARD pB, UCHAR ucDsp, ULONG k, BOOLEAN b56)
{
    WriteWord(pB, ucDsp, USHORT(kSs7Rate + 2 * k), b56 ? 7 : 8);
    WriteWord(pB, ucDsp, USHORT(kSs7Mask + 2 * k), b56 ? 0xFE : 0xFF);
}

VOID IsdnRate(PBOARD pB, UCHAR ucDsp, ULONG k, BOOLEAN b56)
{
    WriteWord(pB, ucDsp, USHORT(kIsdnMask + 2 * k), b56 ? 0xFE : 0xFF);
}

} // namespace

namespace
{

// Through the 32-bit write and burst read slots (the 9054 boards) or the
// 16-bit slots (the 16E1 boards).
ULONG DspWrite(PBOARD pB, BOOLEAN b16, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf, ULONG n)
{
    return b16 ? BOARD_OPS_CALL(pB, WriteDsp16, pB->pDevExt, &pB->DspWin, ucDsp, wAddr, pBuf, n)
               : BOARD_OPS_CALL(pB, WriteDsp32, pB->pDevExt, &pB->DspWin, ucDsp, wAddr, pBuf, n);
}
ULONG DspRead(PBOARD pB, BOOLEAN b16, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf, ULONG n)
{
    return b16 ? BOARD_OPS_CALL(pB, ReadDsp16, pB->pDevExt, &pB->DspWin, ucDsp, wAddr, pBuf, n)
               : BOARD_OPS_CALL(pB, ReadDspBurstEx, pB->pDevExt, &pB->DspWin, ucDsp, wAddr, pBuf, n);
}

PVOID UploadImage(PBOARD pB, UCHAR ucDsp, PCWSTR pszFile, PUSHORT pwStartAddr, BOOLEAN b16)
{
    ULONG cb = 0;
    PVOID pFile = LoadBinFileW(pszFile, &cb);
    DSP_IMAGE img;
    if (pFile != nullptr && !DspImageOpen(&img, pFile, cb))
    {
        DbgPrint("%ws: the image runs past the end of its %u bytes\n", pszFile, cb);
        ExFreePool(pFile);
        pFile = nullptr;
    }
    if (pFile == nullptr)
    {
        WCHAR sz[96];
        RtlStringCbPrintfW(sz, sizeof(sz), u"Load Bin File %ws failed!", pszFile);
        Fail(pB, sz);
        return nullptr;
    }
    DSP_IMAGE_CURSOR c = {};
    DSP_IMAGE_SECTION s;
    while (DspImageNextSection(&img, &c, &s))
    {
        if (s.nWords == 0)
            continue;
        const ULONG wrote = DspWrite(pB, b16, ucDsp, s.wLoadAddr, const_cast<PUSHORT>(s.pwData), s.nWords);
        PUSHORT pRead = static_cast<PUSHORT>(
            ExAllocatePoolWithTag(NonPagedPool, s.nWords * sizeof(USHORT), BOARD_POOL_TAG));
        if (pRead == nullptr)
        {
            ExFreePool(pFile);
            Fail(pB, u"Allocate Temp Pool Error!");
            return nullptr;
        }
        ULONG ok = wrote != 0 && DspRead(pB, b16, ucDsp, s.wLoadAddr, pRead, s.nWords) != 0;
        for (ULONG i = 0; ok && i < s.nWords; ++i)
            if (pRead[i] != s.pwData[i])
            {
                DbgPrint("DSP5502-%d: word %u of the section at 0x%04X: written 0x%04X, read 0x%04X\n", ucDsp,
                         i, s.wLoadAddr, s.pwData[i], pRead[i]);
                ok = 0;
            }
        ExFreePool(pRead);
        if (!ok)
        {
            ExFreePool(pFile);
            WCHAR sz[96];
            RtlStringCbPrintfW(sz, sizeof(sz), u"DSP program write-verifying failed! DSP5502= %d", ucDsp);
            Fail(pB, sz);
            return nullptr;
        }
    }
    *pwStartAddr = img.wStartAddr;
    return pFile;
}

} // namespace

PVOID UploadDsp5502Image(PBOARD pB, UCHAR ucDsp, PCWSTR pszFile, PUSHORT pwStartAddr)
{
    return UploadImage(pB, ucDsp, pszFile, pwStartAddr, FALSE);
}

VOID WriteSigLinkRates(PBOARD pB, UCHAR ucDsp, const SSX_DSP* pSsx)
{
    const ULONG nLinks = pSsx->ucSsxNum < 4 ? pSsx->ucSsxNum : 4;
    const ULONG kind = pSsx->dwResType;
    if (kind != 7 && kind != 0 && kind != 2)
        return;
    for (ULONG k = 0; k < nLinks; ++k)
    {
        PPCM pPcm = SpanOf(pB, pSsx->ucPcmList[k]);
        if (pPcm == nullptr)
            continue;
        if (kind == 7)
            Ss7Rate(pB, ucDsp, k, pPcm->dwBaudRate == 56);
        else
            IsdnRate(pB, ucDsp, k, pPcm->dwBaudRate == 56);
    }
    if (kind != 7)
        WriteWord(pB, ucDsp, kIsdnLinks, pSsx->ucSsxNum);
}

VOID WriteSigLinkRatesByPcm(PBOARD pB, UCHAR ucDsp, ULONG dwFirst)
{
    for (ULONG k = 0; k < 4; ++k)
    {
        PPCM pPcm = SpanOf(pB, dwFirst + k);
        if (pPcm == nullptr || (pPcm->dwBaudRate != 56 && pPcm->dwBaudRate != 64))
            continue;
        const BOOLEAN b56 = pPcm->dwBaudRate == 56;
        if (pPcm->ucSsx == 7)
            Ss7Rate(pB, ucDsp, k, b56);
        else if (pPcm->ucSsx == 0 || pPcm->ucSsx == 2)
            IsdnRate(pB, ucDsp, k, b56);
    }
}

ULONG StartDsp5502(PBOARD pB, UCHAR ucDsp, USHORT wStartAddr)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    PUCHAR base = reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase));
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, ULONG(ucDsp) * 0x10000 + 0x10001);
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(base + kEntryWord), wStartAddr);
    KeMemoryBarrier();
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(base + kRunWord), kRun);
    KeMemoryBarrier();
    if (READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(base + kRunWord)) != kRun)
    {
        Fail(pB, u"Failed to run DSP!");
        return 0;
    }
    return 1;
}

namespace
{

// The set-up words of a DSP of a plan.
enum : UCHAR
{
    SETUP_RATES = 0x01,    // WriteSigLinkRates
    SETUP_RATES280 = 0x02, // WriteSigLinkRatesByPcm
    SETUP_START = 0x04,    // the voice start mode
    SETUP_SLOT = 0x08,     // the work-mode-2 slot word
};

// What a plan gives one DSP.
struct DspStep
{
    UCHAR ucFw;      // program file number; 0: no program
    BOOLEAN bVoice;  // a voice program: the VOX check first
    UCHAR ucSetup;   // SETUP_*
    UCHAR ucHdlcOfs; // after the start: a pause, then this HDLC slot offset (0: none)
    BOOLEAN bPause;  // after the start: a pause of 500 ms
};

// A plan of a group in one work mode.
struct Plan
{
    BOOLEAN bFittedOnly; // DSPs marked absent are passed over
    BOOLEAN bHdlc;       // the HDLC start word after the walk
};

// The signalling programs by the entry's kind: even and odd DSP.
UCHAR SigFw(PBOARD pB, UCHAR n, BOOLEAN bEvenOnly)
{
    const BOOLEAN odd = !bEvenOnly && (n & 1) != 0;
    switch (pB->pSsxDsp[n].dwResType)
    {
    case 7:
        return odd ? 51 : 52;
    case 0:
        return odd ? 45 : 50;
    case 2:
        return odd ? 44 : 49;
    default:
        return 0;
    }
}

DspStep Sig(PBOARD pB, UCHAR n)
{
    return DspStep{SigFw(pB, n, FALSE), FALSE, SETUP_RATES, 0, FALSE};
}
DspStep Voice(UCHAR fw)
{
    return DspStep{fw, TRUE, SETUP_START, 0, FALSE};
}
DspStep Program(UCHAR fw, UCHAR setup = 0)
{
    return DspStep{fw, FALSE, setup, 0, FALSE};
}
const DspStep kNone = {};

// The plan of the board's group in its work mode; FALSE when the group has
// none for it.
BOOLEAN PlanOf(const FIRMWARE_ROW* pRow, ULONG wm, Plan* pPlan)
{
    *pPlan = Plan{FALSE, FALSE};
    switch (pRow->ucPlan)
    {
    case FW_PLAN_TRUNK:
        pPlan->bFittedOnly = TRUE;
        pPlan->bHdlc = wm == 1;
        return wm <= 4 || wm == 7;
    case FW_PLAN_32E:
        pPlan->bHdlc = wm == 1;
        return wm == 0 || wm == 1 || wm == 3 || wm == 7;
    case FW_PLAN_326:
        pPlan->bHdlc = TRUE;
        return wm == 1;
    case FW_PLAN_120E:
        pPlan->bFittedOnly = TRUE;
        pPlan->bHdlc = wm == 1;
        return wm == 0 || wm == 1 || wm == 3;
    case FW_PLAN_289:
        pPlan->bFittedOnly = TRUE;
        return TRUE;
    case FW_PLAN_SPY:
        pPlan->bHdlc = wm == 1;
        return wm == 1 || wm == 3;
    case FW_PLAN_300:
    case FW_PLAN_SIG:
        return wm == 0;
    case FW_PLAN_280:
        return TRUE;
    default:
        return FALSE;
    }
}

DspStep StepTrunk(PBOARD pB, ULONG wm, UCHAR n)
{
    const ULONG N = pB->dwFirstVoxDsp;
    switch (wm)
    {
    case 4:
        return pB->pSsxDsp[n].ucSsxNum != 0 ? Program((n & 1) ? 51 : 52) : kNone;
    case 0:
    case 7:
        if (N == 4)
        {
            if (n < 4)
            {
                DspStep st = Sig(pB, n);
                if (st.ucFw == 0 && pB->ucIpEnable && (n == 2 || n == 3))
                    st.ucFw = n == 2 ? 46 : 43;
                return st;
            }
            return n >= 12 ? Voice(47) : kNone;
        }
        if (n < 2)
            return DspStep{SigFw(pB, n, TRUE), FALSE, SETUP_RATES, 0, FALSE};
        return n >= 10 && n <= 17 ? Voice(47) : kNone;
    case 1:
        if (n == 0)
            return Program(42);
        return n >= N + 8 ? Voice(47) : kNone;
    case 2:
        return n >= N + 8 ? Program(41, SETUP_SLOT) : kNone;
    case 3:
        return n >= 10 && n >= N + 8 && n <= N + 15 ? Program(40) : kNone;
    default:
        return kNone;
    }
}

DspStep Step32e(PBOARD pB, const FIRMWARE_ROW* pRow, ULONG wm, UCHAR n)
{
    if (wm == 3)
        return n >= 4 && n <= 11 ? Program(40) : kNone;
    if (ULONG(n) > ULONG(pB->ucMaxPcm) + 3)
        return kNone;
    if (n < 4)
    {
        if (wm == 1)
            return n == 0 ? Program(42, SETUP_RATES) : kNone;
        return Sig(pB, n);
    }
    return wm == 7 ? kNone : Voice(pRow->ucFw[0]);
}

DspStep Step326(UCHAR n)
{
    if (n == 0)
        return Program(42, SETUP_RATES);
    if (n < 4)
        return kNone;
    if (n < 12)
        return Voice(39);
    return Voice((n & 1) ? 38 : 47);
}

DspStep Step120e(PBOARD pB, ULONG wm, UCHAR n)
{
    if (n < 4 || n > 9)
        return kNone;
    if (wm == 3)
        return n < 8 ? Program(40) : kNone;
    if (n < 8)
        return Voice(47);
    if (wm == 0)
        return Sig(pB, n);
    return n == 8 ? Program(42) : kNone;
}

DspStep StepSpy(const FIRMWARE_ROW* pRow, ULONG wm, UCHAR n)
{
    if (wm == 3)
    {
        if (n >= 4 && n <= 7)
            return kNone;
        DspStep st = Program((n & 1) ? 36 : 40);
        st.bPause = TRUE;
        if (n == 1 || n == 9 || n == 13 || n == 17)
            st.ucHdlcOfs = 7;
        else if (n == 3 || n == 11 || n == 15 || n == 19)
            st.ucHdlcOfs = 6;
        return st;
    }
    if (n == 0)
        return Program(42);
    return n >= 4 && n <= pRow->ucLastDsp ? Program(pRow->ucFw[n & 1]) : kNone;
}

DspStep Step300(PBOARD pB, UCHAR n)
{
    if (n < 4)
    {
        DspStep st = Sig(pB, n);
        if (st.ucFw == 0 && n < 2)
            st.ucFw = 48;
        return st;
    }
    // Voice programs loaded without the VOX check.
    if (n < 12)
        return Program((n & 1) ? 31 : 30, SETUP_START);
    return Program(47, SETUP_START);
}

// The DSPs of code 280 that serve four spans each: the first of their spans.
ULONG FirstSpan280(UCHAR n)
{
    return n == 8 ? 0 : n == 9 ? 4 : n == 18 ? 8 : 12;
}

DspStep Step280(PBOARD pB, UCHAR n)
{
    if (n != 8 && n != 9 && n != 18 && n != 19)
        return Voice(47);
    PPCM pPcm = SpanOf(pB, FirstSpan280(n));
    const UCHAR ssx = pPcm != nullptr ? pPcm->ucSsx : 0xFF;
    return Program(ssx == 0 ? 29 : ssx == 2 ? 28 : 52, SETUP_RATES280);
}

DspStep StepOf(PBOARD pB, const FIRMWARE_ROW* pRow, ULONG wm, UCHAR n)
{
    switch (pRow->ucPlan)
    {
    case FW_PLAN_TRUNK:
        return StepTrunk(pB, wm, n);
    case FW_PLAN_32E:
        return Step32e(pB, pRow, wm, n);
    case FW_PLAN_326:
        return Step326(n);
    case FW_PLAN_120E:
        return Step120e(pB, wm, n);
    case FW_PLAN_289:
        return n >= 18 ? Program(37) : n >= 10 ? Program(40) : kNone;
    case FW_PLAN_SPY:
        return StepSpy(pRow, wm, n);
    case FW_PLAN_300:
        return Step300(pB, n);
    case FW_PLAN_SIG:
        return n <= pRow->ucLastDsp ? Sig(pB, n) : kNone;
    case FW_PLAN_280:
        return Step280(pB, n);
    default:
        return kNone;
    }
}

// The work-mode-2 slot word, by the span of the first link of the entry
// N + 8 below the DSP; written directly through the window.
VOID WriteSlotWord(PBOARD pB, UCHAR n)
{
    const ULONG e = n - (pB->dwFirstVoxDsp + 8);
    const UCHAR p = e < SSX_DSP_COUNT ? pB->pSsxDsp[e].ucPcmList[0] : 0xFF;
    const USHORT value = p < 2 ? 4 : p < 6 ? 3 : p < 8 ? 2 : 0;
    PlxRegisterWrite(pB->pDevExt, PLX_SPACE0_REMAP, ULONG(n) * 0x10000 + kSlotWordPage + 0x10001);
    WRITE_REGISTER_USHORT(
        reinterpret_cast<PUSHORT>(reinterpret_cast<PUCHAR>(ULONG_PTR(pB->pRegBase)) + (kSlotWord & 0xFF)),
        value);
    KeMemoryBarrier();
}

VOID Pause500ms()
{
    LARGE_INTEGER t;
    t.QuadPart = -5000000; // 500 ms in 100 ns units
    KeDelayExecutionThread(KernelMode, FALSE, &t);
}

} // namespace

ULONG InitDsp5502(PBOARD pB)
{
    const FIRMWARE_ROW* pRow = BoardFirmwareRow(pB->pDevExt->Device.DeviceId);
    if (pRow->ucPlan == FW_PLAN_NONE)
        return 0;
    const ULONG wm = pB->dwWorkMode;
    Plan plan;
    if (!PlanOf(pRow, wm, &plan))
    {
        WCHAR sz[96];
        RtlStringCbPrintfW(sz, sizeof(sz), u"No DSP firmware plan for work mode %u on this board!", wm);
        Fail(pB, sz);
        return 0;
    }
    for (UCHAR n = 0; n < BOARD_DSP_COUNT; ++n)
    {
        if (plan.bFittedOnly && pB->ucDspExist[n] == 255)
            continue;
        const DspStep st = StepOf(pB, pRow, wm, n);
        if (st.ucFw == 0)
            continue;
        if (st.bVoice && pB->ucVoxFormat == 23)
        {
            Fail(pB, u"VOX format not supported dsp Bin.");
            return 0;
        }
        WCHAR szFile[16];
        RtlStringCbPrintfW(szFile, sizeof(szFile), u"fw%02u.dat", ULONG(st.ucFw));
        USHORT wStart = 0;
        PVOID pFile = UploadDsp5502Image(pB, n, szFile, &wStart);
        if (pFile == nullptr)
            return 0;
        if (st.ucSetup & SETUP_RATES)
            WriteSigLinkRates(pB, n, &pB->pSsxDsp[n]);
        if (st.ucSetup & SETUP_RATES280)
            WriteSigLinkRatesByPcm(pB, n, FirstSpan280(n));
        if (st.ucSetup & SETUP_START)
            WriteWord(pB, n, kStartMode, pB->ucDspStartMode == 7 ? 1 : 0);
        if (st.ucSetup & SETUP_SLOT)
            WriteSlotWord(pB, n);
        const ULONG started = StartDsp5502(pB, n, wStart);
        ExFreePool(pFile);
        if (!started)
            return 0;
        if (st.bPause)
            Pause500ms();
        if (st.ucHdlcOfs != 0)
            WriteWord(pB, n, kHdlcSlot, st.ucHdlcOfs);
    }
    if (plan.bHdlc)
        WriteWord(pB, 0, kHdlcStart, 0x0101);
    return 1;
}

namespace
{

// The bridge's CNTRL register around the 16E1 upload.
const ULONG kCntrlUpload = 0x18788240;
const ULONG kCntrlRun = 0x18798340;

// The program of a 16E1 DSP: voice DSPs 0-15 by position, signalling DSPs
// 16-19 by the kind of the first span of their four (a span the board does
// not have counts as another kind).
VOID File16E1(PBOARD pB, UCHAR n, PWSTR pszFile, size_t cb)
{
    if (n < 16)
    {
        RtlStringCbPrintfW(pszFile, cb, u"fw22_%d.dat", (n & 3) + 1);
        return;
    }
    PPCM pPcm = SpanOf(pB, ULONG(n - 16) * 4);
    const UCHAR ssx = pPcm != nullptr ? pPcm->ucSsx : 0xFF;
    const int fw = ssx == 0 ? 20 : ssx == 2 ? 19 : 21;
    RtlStringCbPrintfW(pszFile, cb, u"fw%d_%d.dat", fw, (n & 1) + 1);
}

VOID Write16(PBOARD pB, UCHAR ucDsp, USHORT wAddr, USHORT wValue)
{
    DspWrite(pB, TRUE, ucDsp, wAddr, &wValue, 1);
}

// The link rate words of the four spans of a 16E1 signalling DSP.
VOID Rates16E1(PBOARD pB, UCHAR n)
{
    for (ULONG k = 0; k < 4; ++k)
    {
        PPCM pPcm = SpanOf(pB, ULONG(n - 16) * 4 + k);
        if (pPcm == nullptr || (pPcm->dwBaudRate != 56 && pPcm->dwBaudRate != 64))
            continue;
        const BOOLEAN b56 = pPcm->dwBaudRate == 56;
        if (pPcm->ucSsx == 7)
        {
            Write16(pB, n, USHORT(kSs7Rate + 2 * k), b56 ? 7 : 8);
            Write16(pB, n, USHORT(kSs7Mask + 2 * k), b56 ? 0xFE : 0xFF);
        }
        else if (pPcm->ucSsx == 0 || pPcm->ucSsx == 2)
        {
            const USHORT wAddr = USHORT(kIsdnMask + 2 * k);
            Write16(pB, n, wAddr, b56 ? 0xFE : 0xFF);
            USHORT w = 0;
            DspRead(pB, TRUE, n, wAddr, &w, 1);
            DbgPrint("set signal channel baud rate = %04x", w);
        }
    }
}

} // namespace

ULONG InitDsp5502x20(PBOARD pB)
{
    const FIRMWARE_ROW* pRow = BoardFirmwareRow(pB->pDevExt->Device.DeviceId);
    PlxRegisterWrite(pB->pDevExt, PCI905X_EEPROM_CTRL, kCntrlUpload);
    for (UCHAR n = 0; n < BOARD_DSP_COUNT; ++n)
    {
        if ((pRow->dwDsps & (1u << n)) == 0)
            continue;
        WCHAR szFile[16];
        File16E1(pB, n, szFile, sizeof(szFile));
        USHORT wStart = 0;
        PVOID pFile = UploadImage(pB, n, szFile, &wStart, TRUE);
        if (pFile == nullptr)
            return 0;
        if (n >= 16)
            Rates16E1(pB, n);
        else
            Write16(pB, n, kStartMode, pB->ucDspStartMode == 7 ? 1 : 0);
        Write16(pB, n, kEntryWord, wStart);
        Write16(pB, n, kRunWord, kRun);
        USHORT run = 0;
        DspRead(pB, TRUE, n, kRunWord, &run, 1);
        ExFreePool(pFile);
        if (run != kRun)
        {
            WCHAR sz[64];
            RtlStringCbPrintfW(sz, sizeof(sz), u"Failed to run DSP: %ws.", szFile);
            Fail(pB, sz);
            return 0;
        }
    }
    PlxRegisterWrite(pB->pDevExt, PCI905X_EEPROM_CTRL, kCntrlRun);
    return 1;
}
