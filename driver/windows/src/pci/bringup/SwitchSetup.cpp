// The time-slot switch steps of the bring-ups.
#include "bringup/SwitchSetup.h"

#include "core/BoardCodes.h"
#include "core/LastError.h"
#include "hw/CtInterface.h"
#include "hw/StreamSwitch.h"
#include "hw/Switch812.h"
#include "hw/TsiLayout.h"

namespace
{

ULONG Fail(PBOARD pB, PCWSTR pszText)
{
    BSetLastError(pB->pDevExt, pszText);
    return 0;
}

} // namespace

ULONG SwitchSetup812(PBOARD pB)
{
    if (!pB->b812Present.bPresent)
        return 1;
    if (pB->bClockMaster)
    {
        DbgPrint("Init_812 \n");
        return Init_812(pB) == 1 ? 1 : Fail(pB, SWITCH_ERR_812);
    }
    DbgPrint("Init_812_Slaver \n");
    return Init_812_Slaver(pB) == 1 ? 1 : Fail(pB, SWITCH_ERR_812_SLAVE);
}

ULONG SwitchSetup16E1(PBOARD pB)
{
    if (!pB->bCTInterface.bPresent)
        return 1;
    return InitCTInterface16E1(pB) == 1 ? 1 : Fail(pB, SWITCH_ERR_16E1);
}

ULONG SwitchSetupCtInterface(PBOARD pB)
{
    if (!pB->bCTInterface.bPresent)
        return 1;
    return InitCTInterface(pB) == 1 ? 1 : Fail(pB, SWITCH_ERR_CTIF);
}

ULONG SwitchSetupLocalLink(PBOARD pB)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pB->wBoardMode);
    if (!pB->bCTInterface.bPresent || (pRow->ucSwitchFlags & SW_F_NO_LOCAL_LINK))
        return 1;
    const LONG rc =
        pRow->ucTsiLayout == TSI_LAYOUT_MODULE ? stream_loclink_module(pB) : __Stbus_Local_Link(pB);
    return rc >= 1 ? 1 : Fail(pB, SWITCH_ERR_LOCAL_LINK);
}

VOID SwitchSetupStream(PBOARD pB)
{
    const ULONG flags = BoardCodeRow(pB->wBoardMode)->ucSwitchFlags;
    if (flags & SW_F_STREAM_120E)
        init_120e_stream(pB);
    else if (flags & SW_F_STREAM_32E)
        init_vgsxtw_stream(pB);
}
