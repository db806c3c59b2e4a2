// The host-port firmware loaders.
#include "bringup/BringUp.h"
#include "bringup/Firmware.h"
#include "core/BoardFirmware.h"
#include "core/LastError.h"
#include "hw/BinFile.h"
#include "hw/HostPort.h"

namespace
{

const ULONG kSlots = 10;
const USHORT kCtrl1111 = 0x1111;
const USHORT kCtrl101 = 0x101;
const USHORT kProbeWord = 0xAA55;

// How a loader moves a section.
struct Upload
{
    ULONG dwWriteAddrStall;  // us after the write address is set
    ULONG dwVerifyAddrStall; // us after the read-back address is set
    ULONG dwWordStall;       // us after each word written
    BOOLEAN bOwnAddr;        // the loader writes select and address itself
    BOOLEAN bReselect;       // the select again after each section
};

// The first word that does not hold.
struct Mismatch
{
    ULONG dwSection;
    ULONG dwWord;
    USHORT wRead;
    USHORT wFile;
};

// The select register written directly, the cache kept with it.
VOID SelectSlot(PBOARD pB, UCHAR ucSlot)
{
    const UCHAR sel = HpiSlotSel(ucSlot);
    WRITE_REGISTER_UCHAR(pB->pHpiReg.pSel, sel);
    KeMemoryBarrier();
    pB->ucCurDspSel = sel;
}

VOID SetAddr(PBOARD pB, UCHAR ucSlot, USHORT wAddr, BOOLEAN bOwn)
{
    if (!bOwn)
    {
        io_SetDspSlotAddr(&pB->pHpiReg, ucSlot, wAddr, pB);
        return;
    }
    SelectSlot(pB, ucSlot);
    WRITE_REGISTER_USHORT(pB->pHpiReg.pAddr, wAddr);
    KeMemoryBarrier();
}

VOID SelectAndControl(PBOARD pB, UCHAR ucSlot, USHORT wCtrl)
{
    SelectSlot(pB, ucSlot);
    WRITE_REGISTER_USHORT(pB->pHpiReg.pCtrl, wCtrl);
    KeMemoryBarrier();
}

// Writes and verifies every section; 0 with the first difference.
ULONG UploadSections(PBOARD pB, UCHAR ucSlot, const DSP_IMAGE* pImg, const Upload* u, Mismatch* pBad)
{
    PHPI_REGS pHpi = &pB->pHpiReg;
    DSP_IMAGE_CURSOR c = {};
    DSP_IMAGE_SECTION s;
    for (ULONG i = 0; DspImageNextSection(pImg, &c, &s); ++i)
    {
        SetAddr(pB, ucSlot, USHORT(s.wLoadAddr - 1), u->bOwnAddr);
        if (u->dwWriteAddrStall != 0)
            KeStallExecutionProcessor(u->dwWriteAddrStall);
        for (ULONG j = 0; j < s.nWords; ++j)
        {
            HpiWriteDataInc(pHpi, s.pwData[j]);
            if (u->dwWordStall != 0)
                KeStallExecutionProcessor(u->dwWordStall);
        }
        SetAddr(pB, ucSlot, s.wLoadAddr, u->bOwnAddr);
        if (u->dwVerifyAddrStall != 0)
            KeStallExecutionProcessor(u->dwVerifyAddrStall);
        for (ULONG j = 0; j < s.nWords; ++j)
        {
            const USHORT w = HpiReadDataInc(pHpi);
            if (w != s.pwData[j])
            {
                *pBad = Mismatch{i, j, w, s.pwData[j]};
                return 0;
            }
        }
        if (u->bReselect)
            SelectSlot(pB, ucSlot);
    }
    return 1;
}

// The start words: 0x7B (when bControl) and 0x7F.
VOID StartSlot(PBOARD pB, UCHAR ucSlot, USHORT wEntry, BOOLEAN bControl, BOOLEAN bOwnAddr)
{
    if (bControl)
    {
        io_SetDspSlotAddr(&pB->pHpiReg, ucSlot, 0x7B, pB);
        HpiWriteData(&pB->pHpiReg, pB->ucDspStartMode == 7 ? 16 : 24);
    }
    SetAddr(pB, ucSlot, 0x7F, bOwnAddr);
    HpiWriteData(&pB->pHpiReg, wEntry);
}

// The file as an image: null when it cannot be loaded or its sections run
// past its end.
PVOID LoadImage(PCWSTR pszFile, DSP_IMAGE* pImg)
{
    ULONG cb = 0;
    PVOID p = LoadBinFileW(pszFile, &cb);
    if (p != nullptr && !DspImageOpen(pImg, p, cb))
    {
        DbgPrint("%ws: the image runs past the end of its %u bytes\n", pszFile, cb);
        ExFreePool(p);
        p = nullptr;
    }
    return p;
}

BOOLEAN TypeIn(USHORT wType, const USHORT* pTypes, ULONG n)
{
    for (ULONG i = 0; i < n; ++i)
        if (pTypes[i] == wType)
            return TRUE;
    return FALSE;
}

VOID FailText(PBOARD pB, PCWSTR pszText)
{
    BSetLastError(pB->pDevExt, pszText);
}

VOID FailSlot(PBOARD pB, PCWSTR pszText, ULONG dwSlot)
{
    WCHAR sz[96];
    RtlStringCbPrintfW(sz, sizeof(sz), u"%ws%u", pszText, dwSlot);
    FailText(pB, sz);
}

// ---------------------------------------------------------------------------
// The loaders of one file name per slot, with a type list or none.

struct Loader
{
    USHORT wCtrl;
    const USHORT* pTypes; // null: any type
    ULONG nTypes;
    Upload upload;
    BOOLEAN bStartControl; // 0x7B before 0x7F
    ULONG dwEndStall;
    PCWSTR (*File)(UCHAR ucSlot);
    // The failures, each given the slot, the file and the first difference.
    VOID (*NoFile)(PBOARD pB, UCHAR ucSlot, PCWSTR pszFile);
    VOID (*BadType)(PBOARD pB, UCHAR ucSlot);
    VOID (*Differs)(PBOARD pB, UCHAR ucSlot, const Mismatch* pBad);
};

// A board without a host port has nothing these loaders can reach.
BOOLEAN NoPort(PBOARD pB)
{
    if (HpiPresent(&pB->pHpiReg))
        return FALSE;
    DbgPrint(HPI_NO_PORT_TEXT);
    BSetLastError(pB->pDevExt, u"DSP host port access on a board without a host port, nothing done");
    return TRUE;
}

ULONG RunLoader(PBOARD pB, const Loader* L, USHORT wSlots)
{
    if (NoPort(pB))
        return 0;
    for (UCHAR s = 0; s < kSlots; ++s)
    {
        if ((wSlots & (1u << s)) == 0)
            continue;
        SelectAndControl(pB, s, L->wCtrl);
        const PCWSTR pszFile = L->File(s);
        DSP_IMAGE img;
        PVOID pFile = LoadImage(pszFile, &img);
        if (pFile == nullptr)
        {
            L->NoFile(pB, s, pszFile);
            return 0;
        }
        if (L->pTypes != nullptr && !TypeIn(img.wType, L->pTypes, L->nTypes))
        {
            ExFreePool(pFile);
            L->BadType(pB, s);
            return 0;
        }
        Mismatch bad;
        if (!UploadSections(pB, s, &img, &L->upload, &bad))
        {
            ExFreePool(pFile);
            L->Differs(pB, s, &bad);
            return 0;
        }
        StartSlot(pB, s, img.wStartAddr, L->bStartControl, L->upload.bOwnAddr);
        ExFreePool(pFile);
    }
    if (L->dwEndStall != 0)
        KeStallExecutionProcessor(L->dwEndStall);
    return 1;
}

#define DIFFERS_TEXT u"DSP program write-verifying failed! DSP= "

VOID BinFileNotFound(PBOARD pB, UCHAR, PCWSTR)
{
    FailText(pB, u"Bin File not found!");
}
VOID DiffersSlot(PBOARD pB, UCHAR ucSlot, const Mismatch*)
{
    FailSlot(pB, DIFFERS_TEXT, ucSlot);
}

// InitCasDsp.
PCWSTR CasFile(UCHAR ucSlot)
{
    return (ucSlot == 0 || ucSlot == 2 || ucSlot == 5 || ucSlot == 7) ? u"fw24.dat" : u"fw23.dat";
}
const Loader kCas = {kCtrl1111,       nullptr, 0,          {0, 0, 0, FALSE, TRUE}, TRUE, 10, CasFile,
                     BinFileNotFound, nullptr, DiffersSlot};

// InitVESXTKDsp.
const USHORT kVesxtkTypes[] = {2, 9, 92, 97, 106};
PCWSTR VesxtkFile(UCHAR)
{
    return u"fw25.bin";
}
VOID VesxtkNoFile(PBOARD pB, UCHAR ucSlot, PCWSTR pszFile)
{
    WCHAR sz[96];
    RtlStringCbPrintfW(sz, sizeof(sz), u"Dsp5502-%d load Bin File %ws failed!", ucSlot, pszFile);
    FailText(pB, sz);
}
VOID VesxtkBadType(PBOARD pB, UCHAR ucSlot)
{
    WCHAR sz[96];
    RtlStringCbPrintfW(sz, sizeof(sz), u"DSP program write-verifying failed! DSP5502= %d", ucSlot);
    FailText(pB, sz);
}
const Loader kVesxtk = {kCtrl1111,     kVesxtkTypes, 5,          {0, 1, 1, TRUE, FALSE},
                        FALSE,         20,           VesxtkFile, VesxtkNoFile,
                        VesxtkBadType, DiffersSlot};

// InitAnalogDsp.
PCWSTR AnalogFile(UCHAR ucSlot)
{
    return ucSlot == 0 ? u"fw27.dat" : u"fw26.dat";
}
VOID AnalogDiffers(PBOARD pB, UCHAR ucSlot, const Mismatch* pBad)
{
    DbgPrint("Error wBlockNum = %d,wBlockSize=%d dsp =%04x file=%04x", pBad->dwSection, pBad->dwWord,
             pBad->wRead, pBad->wFile);
    FailSlot(pB, DIFFERS_TEXT, ucSlot);
}
const Loader kAnalog = {kCtrl101,   nullptr,         0,       {0, 0, 0, FALSE, TRUE}, TRUE, 10,
                        AnalogFile, BinFileNotFound, nullptr, AnalogDiffers};

// InitDsp284.
const USHORT k284Types[] = {1, 2, 3, 4, 5, 6, 9, 75};
PCWSTR File284(UCHAR)
{
    return u"fw54.dat";
}
VOID BadType284(PBOARD pB, UCHAR)
{
    FailText(pB, u"Failed to upload DSP program!");
}
VOID Differs284(PBOARD pB, UCHAR, const Mismatch* pBad)
{
    WCHAR sz[128];
    RtlStringCbPrintfW(sz, sizeof(sz), u"DSP program write-verifying failed! DSP= temp:%udata:%uBlockId:%u",
                       pBad->wRead, pBad->wFile, pBad->dwSection);
    FailText(pB, sz);
}
const Loader k284 = {kCtrl1111,       k284Types,  8,         {0, 0, 0, FALSE, FALSE}, FALSE, 0, File284,
                     BinFileNotFound, BadType284, Differs284};

// InitShvDsp.
const USHORT kShvTypes[] = {2, 86};
PCWSTR ShvFile(UCHAR)
{
    return u"fw01.dat";
}
VOID ShvNoFile(PBOARD pB, UCHAR, PCWSTR)
{
    FailText(pB, u"Failedtoopenbinfile!");
}
VOID ShvBadType(PBOARD pB, UCHAR)
{
    FailText(pB, u"FailedtouploadShvDSPprogram!");
}
VOID ShvDiffers(PBOARD pB, UCHAR ucSlot, const Mismatch*)
{
    FailSlot(pB, u"ShvDSPprogramwrite-verifyingfailed!DSP=", ucSlot);
}
const Loader kShv = {kCtrl1111, kShvTypes,  2,         {1, 4, 0, FALSE, FALSE}, FALSE, 0, ShvFile,
                     ShvNoFile, ShvBadType, ShvDiffers};

const FIRMWARE_ROW* RowOf(PBOARD pB)
{
    return BoardFirmwareRow(pB->pDevExt->Device.DeviceId);
}

} // namespace

ULONG InitShvDsp(PBOARD pB)
{
    return RunLoader(pB, &kShv, RowOf(pB)->wSlots);
}

ULONG InitCasDsp(PBOARD pB)
{
    return RunLoader(pB, &kCas, BoardFirmwareRow(pB->wBoardMode)->wCasSlots);
}

ULONG InitVESXTKDsp(PBOARD pB)
{
    return RunLoader(pB, &kVesxtk, RowOf(pB)->wSlots);
}

ULONG InitAnalogDsp(PBOARD pB)
{
    return RunLoader(pB, &kAnalog, RowOf(pB)->wSlots);
}

ULONG InitDsp284(PBOARD pB)
{
    return RunLoader(pB, &k284, RowOf(pB)->wSlots);
}

namespace
{

enum : UCHAR
{
    ROLE_NONE = 0,
    ROLE_VOICE = 1,
    ROLE_FAX = 2,
    ROLE_SIG = 3,
};

// The span p of the board, or null when it has none.
PPCM SpanOf(PBOARD pB, ULONG p)
{
    return pB->pPcm != nullptr && p < pB->ucMaxPcm ? &pB->pPcm[p] : nullptr;
}

// The signalling DSP of a span in a slot: present when its address register
// holds the probe word. A slot that does not answer fails the bring-up when
// the span needs its DSP (SS7 without the SS7 daughter board, or ISDN);
// otherwise, like a slot whose span does not exist, it gets no program.
ULONG ProbeSignalling(PBOARD pB, UCHAR ucSlot, PPCM pPcm, UCHAR* pRole, PCWSTR pszText)
{
    if (pPcm == nullptr)
        return 1;
    if (READ_REGISTER_USHORT(pB->pHpiReg.pAddr) == kProbeWord)
    {
        *pRole = ROLE_SIG;
        return 1;
    }
    const UCHAR ssx = pPcm->ucSsx;
    if ((ssx == 7 && pB->bSs7Daughter == 0) || ssx == 0 || ssx == 2)
    {
        DbgPrint("DSP-%d: no signalling DSP answers\n", ucSlot);
        FailText(pB, pszText);
        return 0;
    }
    return 1;
}

VOID WriteProbe(PBOARD pB, UCHAR ucSlot)
{
    SelectSlot(pB, ucSlot);
    WRITE_REGISTER_USHORT(pB->pHpiReg.pAddr, kProbeWord);
    KeMemoryBarrier();
}

// The roles of the ten slots; 0 when a signalling DSP that a span needs does
// not answer.
ULONG DigitalRoles(PBOARD pB, const FIRMWARE_ROW* pRow, UCHAR roles[kSlots])
{
    const ULONG nPcm = pB->ucMaxPcm;
    RtlZeroMemory(roles, kSlots);
    if (nPcm == 1 || nPcm == 2 || (nPcm == 0 && (pRow->wFlags & FW_F_NO_SPAN)))
    {
        if (pRow->wFlags & FW_F_VOICE_BY_SPAN)
            for (ULONG p = 0; p < nPcm; ++p)
                roles[5 * p] = roles[5 * p + 1] = ROLE_VOICE;
        else
            for (ULONG s = 0; s < 2 * nPcm; ++s)
                roles[s] = ROLE_VOICE;
        const ULONG nFax = pB->nMaxFaxChNum;
        ULONG first = kSlots;
        if (nFax == 16 && (pRow->wFlags & FW_F_FAX_16))
            first = 5;
        else if (nFax == 24 && (pRow->wFlags & FW_F_FAX))
        {
            roles[2] = roles[3] = ROLE_FAX;
            first = 5;
        }
        else if (nFax == 32 && (pRow->wFlags & FW_F_FAX))
            first = 0;
        for (ULONG s = first; s <= 8; ++s)
            roles[s] = ROLE_FAX;
        WriteProbe(pB, 4);
        if (roles[4] == ROLE_FAX)
            roles[4] = ROLE_NONE;
        else if (!ProbeSignalling(pB, 4, SpanOf(pB, 0), &roles[4], u"SignalDSPnotfound!"))
            return 0;
        if (pRow->wFlags & FW_F_VOICE_BY_SPAN)
        {
            WriteProbe(pB, 9);
            if (!ProbeSignalling(pB, 9, SpanOf(pB, 1), &roles[9], u"Signal DSP not found!"))
                return 0;
        }
        return 1;
    }
    if (nPcm == 3 || nPcm == 4)
    {
        DbgPrint("___TEFOUK___MaxPcm=%d,bRunAsSS7Spy=%d,wBoardMode=%d,line=%d", nPcm, pB->bRunAsSS7Spy,
                 pB->wBoardMode, __LINE__);
        static const UCHAR kVoice[8] = {0, 1, 2, 3, 5, 6, 7, 8};
        for (ULONG i = 0; i < 2 * nPcm; ++i)
            roles[kVoice[i]] = ROLE_VOICE;
        WriteProbe(pB, 4);
        if (!ProbeSignalling(pB, 4, SpanOf(pB, 0), &roles[4], u"Signal DSP not found!"))
            return 0;
        WriteProbe(pB, 9);
        if (!ProbeSignalling(pB, 9, SpanOf(pB, 2), &roles[9], u"Signal DSP not found!"))
            return 0;
    }
    return 1;
}

// The span a slot serves.
PPCM DigitalSpan(PBOARD pB, const FIRMWARE_ROW* pRow, UCHAR s, UCHAR role)
{
    if (pRow->wFlags & FW_F_VOICE_BY_SPAN)
        return SpanOf(pB, s < 5 ? 0 : 1);
    if (role == ROLE_SIG)
        return SpanOf(pB, s == 4 ? 0 : 2);
    return SpanOf(pB, s >= 5 ? (s - 1) / 2 : s / 2);
}

BOOLEAN IsdnCountServed(PBOARD pB, const FIRMWARE_ROW* pRow)
{
    const USHORT n = pB->wMaxBCh;
    return n == 30 || n == 60 || n == 120 || (n == 54 && (pRow->wFlags & FW_F_ISDN_54)) ||
           (n == 76 && (pRow->wFlags & FW_F_ISDN_76));
}

// The file of a slot; null for none. 0 when no image serves the span.
ULONG DigitalFile(PBOARD pB, const FIRMWARE_ROW* pRow, UCHAR s, UCHAR role, PCWSTR* ppszFile)
{
    *ppszFile = nullptr;
    if (role == ROLE_FAX)
    {
        *ppszFile = u"fw18.dat";
        return 1;
    }
    PPCM pPcm = DigitalSpan(pB, pRow, s, role);
    const BOOLEAN ts1 = pPcm != nullptr && pPcm->nSs7SignalingTS == 1;
    if (role == ROLE_VOICE)
    {
        if (s == 0 || s == 2 || s == 5 || s == 7)
            *ppszFile = ts1 ? u"fw17.dat" : u"fw16.dat";
        else
            *ppszFile = ts1 ? u"fw15.dat" : pB->dwHpiDspVariant == 2 ? u"fw14.dat" : u"fw13.dat";
        return 1;
    }
    if (pPcm == nullptr)
        return 1;
    const UCHAR ssx = pPcm->ucSsx;
    if (pB->dwWorkMode == 1 && (ssx == 7 || ssx == 2 || ssx == 0))
    {
        *ppszFile = ts1 ? u"fw12.dat" : u"fw10.dat";
        return 1;
    }
    switch (ssx)
    {
    case 7:
        *ppszFile = pB->bRunAsSS7Spy ? u"fw07.dat" : ts1 ? u"fw09.dat" : u"fw07.dat";
        return 1;
    case 1:
        *ppszFile = u"fw06.dat";
        return 1;
    case 0:
    case 2:
        if (!IsdnCountServed(pB, pRow))
        {
            FailText(pB, ssx == 0 ? u"Cannot decide to upload which dat file!"
                                  : u"Cannotdecidetouploadwhichbinfile!");
            return 0;
        }
        *ppszFile = ssx == 0 ? u"fw04.dat" : u"fw02.dat";
        return 1;
    default:
        // A span of another kind has no signalling image.
        return 1;
    }
}

} // namespace

ULONG InitDigitalDsp(PBOARD pB)
{
    const FIRMWARE_ROW* pRow = RowOf(pB);
    if (NoPort(pB))
        return 0;
    UCHAR roles[kSlots];
    if (!DigitalRoles(pB, pRow, roles))
        return 0;
    const Upload upload = {0, 0, 0, FALSE, FALSE};
    for (UCHAR s = 0; s < kSlots; ++s)
    {
        if (roles[s] == ROLE_NONE)
            continue;
        SelectAndControl(pB, s, kCtrl1111);
        PCWSTR pszFile = nullptr;
        if (!DigitalFile(pB, pRow, s, roles[s], &pszFile))
            return 0;
        if (pszFile == nullptr)
            continue;
        DbgPrint("DSP-%d %ws\n", s, pszFile);
        DSP_IMAGE img;
        PVOID pFile = LoadImage(pszFile, &img);
        if (pFile == nullptr)
        {
            DbgPrint("DSP-%d dat File not found!", s);
            FailText(pB, u"BinFilenotfound!");
            return 0;
        }
        Mismatch bad;
        if (!UploadSections(pB, s, &img, &upload, &bad))
        {
            DbgPrint("programwrite-verifyingfailed i=%d j=%d\n", bad.dwSection, bad.dwWord);
            ExFreePool(pFile);
            FailSlot(pB, u"DSPprogramwrite-verifyingfailed!DSP=", s);
            return 0;
        }
        StartSlot(pB, s, img.wStartAddr, TRUE, FALSE);
        ExFreePool(pFile);
    }
    KeStallExecutionProcessor(10);
    return 1;
}
