// The "812" CT-bus switch register map of the boards behind the 9030, 9050
// and 9052 bridges. The layout is the board code's row (by the EEPROM code)
// and the size of the register window; no register is touched here.
#include "hw/Switch812.h"

#include "core/LastError.h"

namespace
{

struct SwitchLayout
{
    ULONG index, data, aux;
};

// By SW812_LAYOUT_*.
const SwitchLayout kLayouts[SW812_LAYOUT_COUNT] = {
    {},           // SW812_LAYOUT_NONE
    {18, 2, 10},  // SW812_LAYOUT_STD
    {32, 40, 48}, // SW812_LAYOUT_SMALL
    {48, 56, 32}, // SW812_LAYOUT_284
    {10, 19, 11}, // SW812_LAYOUT_VESXTK
};

} // namespace

VOID Init812Regs(PBOARD pB)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pB->pDevExt->Device.DeviceId);
    pB->b812Present.bPresent = 0;
    ULONG layout = pRow->uc812Layout;
    if (layout == SW812_LAYOUT_NONE || layout >= SW812_LAYOUT_COUNT)
        return;
    if (layout == SW812_LAYOUT_STD && BoardLayoutSmall(pB, pRow))
        layout = SW812_LAYOUT_SMALL;
    const SwitchLayout* l = &kLayouts[layout];
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    pB->b812Present.bPresent = 1;
    pB->b812Present.pIndexReg = base + l->index;
    pB->b812Present.pDataReg = base + l->data;
    pB->b812Present.pAuxReg = base + l->aux;
}

// ---------------------------------------------------------------------------
// Ports and the busy handshake.

VOID io_Write812Port(SW812_REGS* pRegs, UCHAR ucPort, UCHAR ucValue)
{
    WRITE_REGISTER_UCHAR(pRegs->pIndexReg, ucPort);
    KeMemoryBarrier();
    WRITE_REGISTER_UCHAR(pRegs->pDataReg, ucValue);
    KeMemoryBarrier();
}

UCHAR io_Read812Port(SW812_REGS* pRegs, UCHAR ucPort)
{
    WRITE_REGISTER_UCHAR(pRegs->pIndexReg, ucPort);
    KeMemoryBarrier();
    return READ_REGISTER_UCHAR(pRegs->pDataReg);
}

LONG io_Wait812Ready(SW812_REGS* pRegs, LONG n)
{
    while ((io_Read812Port(pRegs, 0) & 1) != 0)
        if (--n < 0)
            return -1;
    return 1;
}

namespace
{

const LONG kReadyPolls = 20;
const UCHAR kCmdWrite = 4;
const UCHAR kCmdRead = 2;
const UCHAR kCmdSoftReset = 0x80;

VOID SetAddress(SW812_REGS* pRegs, USHORT ar)
{
    io_Write812Port(pRegs, 2, UCHAR(ar >> 8));
    io_Write812Port(pRegs, 1, UCHAR(ar & 0xFF));
}

} // namespace

LONG io_Write_812_Reg(SW812_REGS* pRegs, USHORT ar, UCHAR dr_num, UCHAR dr0, UCHAR dr1, UCHAR dr2)
{
    if (io_Wait812Ready(pRegs, kReadyPolls) != 1)
    {
        DbgPrint("Write 812 Reg failed! ar=%d, dr_num=%d, dr0=%d, dr1=%d, dr2=%d", ar, dr_num, dr0, dr1, dr2);
        return -1;
    }
    SetAddress(pRegs, ar);
    const UCHAR dr[3] = {dr0, dr1, dr2};
    for (LONG i = LONG(dr_num > 3 ? 3 : dr_num) - 1; i >= 0; --i)
        io_Write812Port(pRegs, UCHAR(4 + i), dr[i]);
    io_Write812Port(pRegs, 0, kCmdWrite);
    return 1;
}

LONG io_Read_812_Reg(SW812_REGS* pRegs, USHORT ar, UCHAR dr_no, PUCHAR pOut)
{
    if (io_Wait812Ready(pRegs, kReadyPolls) != 1)
    {
        DbgPrint("Read 812 Reg failed! ar=%d, dr_no=%d", ar, dr_no);
        return -1;
    }
    SetAddress(pRegs, ar);
    if (dr_no > 3)
        dr_no = 3;
    io_Write812Port(pRegs, 0, kCmdRead);
    if (io_Wait812Ready(pRegs, kReadyPolls) != 1)
    {
        DbgPrint("Read 812 Reg failed! ar=%d, dr_no=%d", ar, dr_no);
        return -2;
    }
    *pOut = io_Read812Port(pRegs, UCHAR(3 + dr_no));
    return 1;
}

LONG io_Check_812_Reg(PBOARD pB, USHORT ar, UCHAR ucValue, UCHAR ucMask)
{
    SW812_REGS* pRegs = &pB->b812Present;
    if (io_Write_812_Reg(pRegs, ar, 1, ucValue, 0, 0) != 1)
    {
        LastErrorAppend(pB->pDevExt, u"Init 812 Fail!");
        return -1;
    }
    UCHAR r = 0;
    if (io_Read_812_Reg(pRegs, ar, 1, &r) != 1)
    {
        LastErrorAppend(pB->pDevExt, u"Init 812 Fail!");
        return -2;
    }
    if ((r & ucMask) != ucValue)
    {
        BSetLastError(pB->pDevExt, u"Init 812 Fail!");
        LastErrorAppend(pB->pDevExt, u"Write/Read Check Fail at ar = 0x0");
        return -3;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Connections.

namespace
{

// The debug texts of one bus-output operation, by step.
struct ToBusTexts
{
    PCSTR pszWrite;
    PCSTR pszReadDr0;
    PCSTR pszDr0;
    PCSTR pszReadDr1;
    PCSTR pszDr1Dr2;
    PCSTR pszReadDr2;
};

const ToBusTexts kLinkTexts = {
    "fata error: io_Write_812_Reg() Failed at ar=%x!\n",
    "fata error: io_Read_812_Reg() Failed at ar=%x!\n",
    "fata error: io_Read_812_Reg() Failed with invalid Write/Read result at ar=%x!\n",
    "fata error: io_Read_812_Reg() Failed %x!\n",
    "fata error: io_Read_812_Reg() Failed with invalid Write/Read result at ar=%x!\n",
    "fata error: io_Read_812_Reg() Failed ar=%x!\n",
};
const ToBusTexts kUnlinkTexts = {
    "fata error: io_UnLinkToBus() failed upon io_Write_812_Reg(...ar=%x...) on Step1!\n",
    "fata error: io_UnLinkToBus() failed upon io_Read_812_Reg(...ar=%x...) on Step2!\n",
    "fata error: io_UnLinkToBus() failed upon io_Read_812_Reg(...ar=%x...) on Step3!\n",
    "fata error: io_UnLinkToBus() failed upon io_Read_812_Reg(...ar=%x...) on Step4!\n",
    "fata error: io_UnLinkToBus() failed upon io_Read_812_Reg(...ar=%x...) on Step5!\n",
    "fata error: io_UnLinkToBus() failed upon io_Read_812_Reg(...ar=%x...) on Step6!\n",
};

BOOLEAN TimeslotsInRange(USHORT wBusTs, USHORT wLocalTs)
{
    if (wBusTs < SW812_TIMESLOTS && wLocalTs < SW812_TIMESLOTS)
        return TRUE;
    DbgPrint("812: timeslot out of range (bus %u, local %u), nothing done\n", ULONG(wBusTs), ULONG(wLocalTs));
    return FALSE;
}

// The bus timeslot's connection word, written and read back. A byte that
// reads back otherwise than written fails the operation (-2) after every
// byte has been read and reported.
LONG ToBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs, UCHAR ucEnable, const ToBusTexts* t)
{
    if (!TimeslotsInRange(wBusTs, wLocalTs))
        return -1;
    const USHORT ar = USHORT(SW812_AR_TO_BUS + wBusTs);
    const UCHAR dr0 = UCHAR(wLocalTs % 128);
    const UCHAR dr1 = UCHAR((wLocalTs / 128) | ucEnable);
    if (io_Write_812_Reg(pRegs, ar, 3, dr0, dr1, 0) != 1)
    {
        DbgPrint(t->pszWrite, ar);
        return -1;
    }
    LONG result = 1;
    UCHAR v = 0;
    if (io_Read_812_Reg(pRegs, ar, 1, &v) != 1)
    {
        DbgPrint(t->pszReadDr0, ar);
        return -2;
    }
    if ((v & 0x7F) != dr0)
    {
        DbgPrint(t->pszDr0, ar);
        result = -2;
    }
    if (io_Read_812_Reg(pRegs, ar, 2, &v) != 1)
    {
        DbgPrint(t->pszReadDr1, ar);
        return -2;
    }
    if ((v & 0x9F) != dr1)
    {
        DbgPrint(t->pszDr1Dr2, ar);
        result = -2;
    }
    if (io_Read_812_Reg(pRegs, ar, 3, &v) != 1)
    {
        DbgPrint(t->pszReadDr2, ar);
        return -2;
    }
    if ((v & 0x07) != 0)
    {
        DbgPrint(t->pszDr1Dr2, ar);
        return -2;
    }
    return result;
}

LONG FromBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs, UCHAR ucEnable)
{
    const USHORT ar = USHORT(SW812_AR_FROM_BUS + wLocalTs);
    if (io_Write_812_Reg(pRegs, ar, 3, UCHAR(wBusTs % 128), UCHAR((wBusTs / 128) | ucEnable), 0) != 1)
    {
        DbgPrint("fatal error: @io_LinkFromBus() failed io_Write_812_Reg() at %x!\n", ar);
        return -1;
    }
    return 1;
}

} // namespace

LONG io_LinkToBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs)
{
    return ToBus(pRegs, wBusTs, wLocalTs, SW812_ENABLE, &kLinkTexts);
}

LONG io_UnLinkToBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs)
{
    return ToBus(pRegs, wBusTs, wLocalTs, 0, &kUnlinkTexts);
}

LONG io_LinkFromBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs)
{
    if (!TimeslotsInRange(wBusTs, wLocalTs))
        return -1;
    DbgPrint("[BUS] Local %d <- Public %d \n", wLocalTs, wBusTs);
    return FromBus(pRegs, wBusTs, wLocalTs, SW812_ENABLE);
}

LONG io_UnLinkFromBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs)
{
    if (!TimeslotsInRange(wBusTs, wLocalTs))
        return -1;
    DbgPrint("[BUS] Local %d <|- (Public %d) \n", wLocalTs, wBusTs);
    return FromBus(pRegs, wBusTs, wLocalTs, 0);
}

// ---------------------------------------------------------------------------
// Start-ups.

namespace
{

struct CheckedReg
{
    UCHAR ar;
    UCHAR value;
    UCHAR mask;
};

VOID SoftReset(SW812_REGS* pRegs)
{
    io_Write812Port(pRegs, 0, kCmdSoftReset);
    KeStallExecutionProcessor(10);
    io_Write812Port(pRegs, 0, 0);
    KeStallExecutionProcessor(10);
}

// The clock reference by the spans' clock modes: the last span whose mode
// is 0 (its received clock) or 1 (the board's own) decides.
VOID DeriveClockRef(PBOARD pB)
{
    const BOOLEAN span1Ref4 = (BoardCodeRow(pB->wBoardMode)->ucSwitchFlags & SW_F_812_SPAN1_REF4) != 0;
    for (ULONG k = 0; pB->pPcm != nullptr && k < pB->ucMaxPcm; ++k)
    {
        const ULONG mode = pB->pPcm[k].dwLineFlags & 3;
        if (mode == 1)
            pB->ucClockRef = 1;
        else if (mode == 0)
            pB->ucClockRef = UCHAR(span1Ref4 && k == 1 ? 4 : 2 * k);
    }
}

UCHAR ClockSource(UCHAR ucRef)
{
    switch (ucRef)
    {
    case 1:
        return 0x60;
    case 2:
        return 0x69;
    case 4:
        return 0x6A;
    case 6:
        return 0x6B;
    default:
        return 0x68;
    }
}

} // namespace

LONG Init_812(PBOARD pB)
{
    SW812_REGS* pRegs = &pB->b812Present;
    DeriveClockRef(pB);
    const BOOLEAN ownClock = pB->ucClockRef == 1;
    SoftReset(pRegs);
    DbgPrint("AftersoftReset812\n");

    const CheckedReg first[] = {{0, 0x50, 0xFF}, {1, 0x00, 0x3F}, {2, 0x01, 0x7F}, {3, 0x00, 0xFF}};
    for (const CheckedReg& r : first)
    {
        const LONG rc = io_Check_812_Reg(pB, r.ar, r.value, r.mask);
        if (rc != 1)
            return rc;
    }
    if (io_Write_812_Reg(pRegs, 4, 1, UCHAR(ownClock ? 0x03 : 0x00), 0, 0) != 1)
    {
        DbgPrint("io_Write812Failat%x!\n", 4);
        return -1;
    }
    DbgPrint("Afterwirtear 0x4!\n");

    struct Step
    {
        CheckedReg reg;
        PCSTR pszAfter; // null: no text
    };
    const Step rest[] = {
        {{5, ClockSource(pB->ucClockRef), 0xFF}, "AfterwriteucAr= 0x0005\n"},
        {{6, 0x88, 0xEF}, "AfterwriteucAr= 0x0006\n"},
        {{8, 0x01, 0xFF}, "AfterwriteucAr= 0x0008\n"},
        {{9, 0x74, 0xFF}, nullptr},
        {{10, 0x74, 0xFF}, nullptr},
        {{11, 0xAA, 0xFF}, nullptr},
        {{15, 0x00, 0x3F}, "Afterwirtear 0xf!\n"},
    };
    for (const Step& s : rest)
    {
        const LONG rc = io_Check_812_Reg(pB, s.reg.ar, s.reg.value, s.reg.mask);
        if (rc != 1)
            return rc;
        if (s.pszAfter != nullptr)
            DbgPrint(s.pszAfter);
    }

    const UCHAR expected = ownClock ? 0x33 : 0x00;
    UCHAR v = 0;
    BOOLEAN matched = FALSE;
    for (ULONG i = 0; i < 51 && !matched; ++i)
    {
        if (io_Read_812_Reg(pRegs, 15, 1, &v) != 1)
        {
            DbgPrint("io_Read812Failat%x!\n", 15);
            return -2;
        }
        matched = v == expected;
    }
    DbgPrint("Afterreadar 0x4!\n");
    if (!matched)
    {
        DbgPrint("Write/ReadCheckFailucAr=%x,ucRdata=%x!\n", 15, v);
        return -3;
    }
    return 1;
}

LONG Init_812_Slaver(PBOARD pB)
{
    SoftReset(&pB->b812Present);
    const CheckedReg regs[] = {{0, 0x50, 0xFF},  {1, 0x00, 0x3F},  {2, 0x00, 0x7F}, {3, 0x00, 0xFF},
                               {5, 0x66, 0xFF},  {6, 0x00, 0xEF},  {8, 0x01, 0xFF}, {9, 0x74, 0xFF},
                               {10, 0x74, 0xFF}, {11, 0xAA, 0xFF}, {15, 0x00, 0x3F}};
    for (const CheckedReg& r : regs)
    {
        const LONG rc = io_Check_812_Reg(pB, r.ar, r.value, r.mask);
        if (rc != 1)
            return rc;
    }
    return 1;
}
