// The bus-link and mixer commands.
#include "services/BusLinkCmds.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/ChDspWords.h"
#include "hw/CtInterface.h"
#include "hw/ParamBlocks.h"
#include "hw/StreamSwitch.h"
#include "hw/Switch812.h"
#include "services/ChannelServices.h"

const MIX_STOP_SERVICES g_MixStopServices = {
    ISR_UserToneHandler,
    ISR_ToneSendHandler,
};

namespace
{

// The analog ports of the Shv boards.
const UCHAR kChTypeShvPort = 16;

// Word i of the command's parameters (unaligned, low byte first).
USHORT MsgWord(const DLLCMD_ITEM* pCmd, ULONG i)
{
    const UCHAR* p = pCmd->pMsg + 2 * i;
    return USHORT(p[0] | (p[1] << 8));
}

ULONG SwitchFlags(PBOARD pB)
{
    return BoardCodeRow(pB->wBoardMode)->ucSwitchFlags;
}

VOID NoSwitch(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    DbgPrint("bus link command %d on board %d, which has no switch for it: nothing linked\n",
             ULONG(pCmd->Head.ucCmd), ULONG(pB->wBoardMode));
}

// Both ports below the switch's bound, or the command is refused.
BOOLEAN PortsBelow(const DLLCMD_ITEM* pCmd, ULONG bound, USHORT wA, USHORT wB)
{
    if (wA < bound && wB < bound)
        return TRUE;
    DbgPrint("bus link command %d: port %u or %u out of range (below %u): nothing linked\n",
             ULONG(pCmd->Head.ucCmd), ULONG(wA), ULONG(wB), bound);
    return FALSE;
}

enum
{
    LINK_TO_BUS = 0,
    UNLINK_TO_BUS,
    LINK_FROM_BUS,
    UNLINK_FROM_BUS,
};

// One link operation on the board's CT-interface or "812" switch; FALSE when
// the board has neither.
BOOLEAN BusLink(PBOARD pB, const DLLCMD_ITEM* pCmd, ULONG op, USHORT w0, USHORT w1)
{
    if (pB->bCTInterface.bPresent)
    {
        // The unlink from the bus names only the output (its first word).
        if (!PortsBelow(pCmd, CTIF_PORTS, w0, op == UNLINK_FROM_BUS ? 0 : w1))
            return TRUE;
        switch (op)
        {
        case LINK_TO_BUS:
            io_LinkToCTInterface(pB, w0, w1);
            break;
        case UNLINK_TO_BUS:
            io_UnlinkToCTInterface(pB, w0, w1);
            break;
        case LINK_FROM_BUS:
            io_LinkFromCTInterface(pB, w0, w1);
            break;
        default:
            io_UnlinkFromCTInterface(pB, 0, w0);
            break;
        }
        return TRUE;
    }
    if (pB->b812Present.bPresent)
    {
        // The 812 routines refuse timeslots past its 4096.
        SW812_REGS* pRegs = &pB->b812Present;
        switch (op)
        {
        case LINK_TO_BUS:
            io_LinkToBus(pRegs, w0, w1);
            break;
        case UNLINK_TO_BUS:
            io_UnLinkToBus(pRegs, w0, w1);
            break;
        case LINK_FROM_BUS:
            io_LinkFromBus(pRegs, w0, w1);
            break;
        default:
            io_UnLinkFromBus(pRegs, 0, w0);
            break;
        }
        return TRUE;
    }
    return FALSE;
}

VOID PlainLink(PBOARD pB, const DLLCMD_ITEM* pCmd, ULONG op)
{
    if (SwitchFlags(pB) & SW_F_NO_BUS_LINK)
        return;
    const USHORT w0 = MsgWord(pCmd, 0);
    const USHORT w1 = op == UNLINK_FROM_BUS ? 0 : MsgWord(pCmd, 1);
    if (!BusLink(pB, pCmd, op, w0, w1))
        NoSwitch(pB, pCmd);
}

BOOLEAN StopsBeforeMixer(PCHANNEL pCh)
{
    return pCh->ucChType == CH_TYPE_FAX || pCh->ucChType == kChTypeShvPort;
}

} // namespace

VOID MixPlayInterlock(PCHANNEL pCh, const MIX_STOP_SERVICES* pServices)
{
    if (pCh->wDeferCtrlAddr == 0)
        return;
    const BOOLEAN playing = pCh->ucPlayState != 0;
    if (playing && pCh->ucCtrlBit0 != 0)
        return;
    const BOOLEAN userTone = pCh->UserTone.ucUserToneState != 0;
    const BOOLEAN toneSend = pCh->ucToneSendState != 0;
    if (pCh->ucMixPlayCfg == 0 && (playing || userTone || toneSend))
        return;
    if (pCh->ucDeferCtrl == 0)
    {
        PBOARD pB = pCh->pBoard;
        if (pB->ops.PlayHandler != nullptr)
            pB->ops.PlayHandler(pCh, CH_EVENT_STOP_BY_MIX, 0);
        else
            DbgPrint("BOARD_OPS.PlayHandler is empty on board %d, nothing done\n", pB->wBoardMode);
    }
    else if (pCh->ucDeferCtrl == 1)
    {
        if (userTone)
        {
            if (pServices->UserToneHandler != nullptr)
                pServices->UserToneHandler(pCh, CH_EVENT_STOP_BY_MIX, 0);
            else
                DbgPrint("the user-tone service is not there: channel %d keeps its tone\n", pCh->wChNo);
        }
        if (toneSend)
        {
            if (pServices->ToneSendHandler != nullptr)
                pServices->ToneSendHandler(pCh, CH_EVENT_STOP_BY_MIX, 255);
            else
                DbgPrint("the tone-send service is not there: channel %d keeps its tone\n", pCh->wChNo);
        }
    }
    ISR_ScheduleChAction(pCh, 2, 0);
}

VOID DllCmd_LinkToBus(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PlainLink(pB, pCmd, LINK_TO_BUS);
}

VOID DllCmd_UnLinkToBus(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PlainLink(pB, pCmd, UNLINK_TO_BUS);
}

VOID DllCmd_LinkFromBus(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PlainLink(pB, pCmd, LINK_FROM_BUS);
}

VOID DllCmd_UnLinkFromBus(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PlainLink(pB, pCmd, UNLINK_FROM_BUS);
}

VOID DllCmd_LinkFromBusMix(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    const ULONG flags = SwitchFlags(pB);
    if (flags & SW_F_NO_MIX_CMD)
        return;
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    const USHORT wFrom = MsgWord(pCmd, 0), wTo = MsgWord(pCmd, 1), wLink = MsgWord(pCmd, 2);
    const USHORT wMode = MsgWord(pCmd, 3), wIndex = MsgWord(pCmd, 4);
    if (!(flags & SW_F_MIX_ONLY))
    {
        if (wLink != 0 && !BusLink(pB, pCmd, LINK_FROM_BUS, wFrom, wTo))
        {
            if (flags & SW_F_STREAM_120E)
            {
                if (PortsBelow(pCmd, STREAM_120E_MIX_PORTS, wFrom, wTo))
                    io_LinkFromLocalStream(pB, wFrom, wTo);
            }
            else if (flags & SW_F_STREAM_32E)
            {
                DbgPrint("pItem->Head.wPara=%d, pItem->Msg.wN[0]=%d,pItem->Msg.wN[1]=%d\n", pCmd->Head.wPara,
                         wFrom, wTo);
                if (PortsBelow(pCmd, STREAM_32E_MIX_PORTS, wFrom, wTo))
                    io_LinkFromLocalStreamEx(pB, wFrom, wTo);
            }
            else
                NoSwitch(pB, pCmd);
        }
        MixPlayInterlock(pCh, &g_MixStopServices);
        if (StopsBeforeMixer(pCh))
            return;
    }
    io_SetMixer(pCh, wMode, wIndex);
}

VOID DllCmd_UnLinkFromBusMix(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    const ULONG flags = SwitchFlags(pB);
    if (flags & SW_F_NO_MIX_CMD)
        return;
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    const USHORT wLocal = MsgWord(pCmd, 0), wUnlink = MsgWord(pCmd, 1);
    const USHORT wMode = MsgWord(pCmd, 2), wIndex = MsgWord(pCmd, 3);
    if (!(flags & SW_F_MIX_ONLY))
    {
        if (wUnlink != 0 && !BusLink(pB, pCmd, UNLINK_FROM_BUS, wLocal, 0))
            NoSwitch(pB, pCmd);
        if (StopsBeforeMixer(pCh))
            return;
    }
    io_SetMixer(pCh, wMode, wIndex);
}

VOID DllCmd_SetMixerStopPlay(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (SwitchFlags(pB) & SW_F_NO_MIX_CMD)
        return;
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    if (StopsBeforeMixer(pCh))
        return;
    const USHORT wMode = MsgWord(pCmd, 0);
    const UCHAR ucIndex = pCmd->pMsg[2];
    MixPlayInterlock(pCh, &g_MixStopServices);
    io_SetMixer(pCh, wMode, ucIndex);
}
