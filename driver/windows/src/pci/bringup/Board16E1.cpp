// The 16E1 boards: command sections by timeslot (279) and by channel (278).
#include "bringup/BoardFamily.h"
#include "bringup/Firmware.h"
#include "hw/ChDspWords.h"
#include "hw/CmdSection.h"
#include "hw/HdcCtrlWords.h"
#include "hw/ParamBlocks.h"
#include "hw/DspWindow.h"
#include "services/Play.h"
#include "services/Record.h"
#include "services/Lapd.h"
#include "services/Ss1R2.h"

namespace
{

// 279: InitDsp5502x20; io_WinWriteDsp32, io_WinWriteDsp16,
// io_WinWriteDspBlock; io_WinReadDsp16, io_WinReadDspBurstEx,
// io_WinReadDspBurst; ISR_HDCPlayHandler; InitDigitalCmdSection8et;
// io_HDCSetChMode; HDCRecordStopOnDtmf; the six io_HDCISDN* link operations;
// ISR_Ss1SendR2Handler; io_SetChMode. A slot stays empty until its operation
// exists. SendCas stays empty: the CAS send of the host-port boards would
// write an MT9075 that these boards do not carry.
constexpr BOARD_OPS kOpsTs = {
    .InitDsp = InitDsp5502x20,
    .WriteDsp32 = io_WinWriteDsp32,
    .WriteDsp16 = io_WinWriteDsp16,
    .WriteDspBlock = io_WinWriteDspBlock,
    .ReadDsp16 = io_WinReadDsp16,
    .ReadDspBurstEx = io_WinReadDspBurstEx,
    .ReadDspBurst = io_WinReadDspBurst,
    .PlayHandler = ISR_HDCPlayHandler,
    .InitCmdSection = InitDigitalCmdSection8et,
    .SetChMode = io_HDCSetChModeOp,
    .RecStopOnDtmf = HDCRecordStopOnDtmf,
    .LinkSetParam = io_HDCISDNWriteCtrlWord,
    .LinkSendFrame = io_HDCISDNSendIFrm,
    .LinkRecvFrame = io_HDCISDNRcvIFrm,
    .LinkGetStatus = io_HDCISDNReadLapdStatus,
    .LinkSetCrcMode = io_HDCISDNSetCrcMode,
    .LinkSetTimers = io_HDCISDNSetLinkPara,
    .SendR2 = ISR_Ss1SendR2Handler,
    .SetRxR2Mode = io_SetChMode,
};
// 278: as 279, InitCmdSection InitChDspParaAecFax.
constexpr BOARD_OPS kOpsCh = []
{
    BOARD_OPS ops = kOpsTs;
    ops.InitCmdSection = InitChDspParaAecFax;
    return ops;
}();

// The bridge's local space 0 bus region descriptor, before the board window
// is read.
VOID Prepare16E1(PBOARD pB, const BOARD_CODE_ROW*)
{
    PVOID pBridge = pB->pDevExt->Kit.PciBar[0].pVa;
    if (pBridge != nullptr)
        WRITE_REGISTER_ULONG(
            reinterpret_cast<PULONG>(static_cast<PUCHAR>(pBridge) + PCI905X_SPACE0_BUS_REGION), 0x40000060);
}

} // namespace

const DSP_LAYOUT g_DspLayout16E1 = {0xD0C8, 0xC400, 22, 0x7F10};

const BOARD_FAMILY_DESC g_Family16E1Ts = {&kOpsTs, &g_DspLayout16E1, Prepare16E1, nullptr};
const BOARD_FAMILY_DESC g_Family16E1Ch = {&kOpsCh, &g_DspLayout16E1, Prepare16E1, nullptr};
