// The DSP5502 boards of the 9054 bridge, and the 120e board (code 325),
// whose CAS goes through the XRT86VL30.
#include "bringup/BoardFamily.h"
#include "bringup/Firmware.h"
#include "hw/CmdSection.h"
#include "hw/HdcCtrlWords.h"
#include "hw/Idt82p.h"
#include "hw/RemapWindow.h"
#include "hw/Vl30.h"
#include "services/Play.h"
#include "services/Record.h"
#include "services/Lapd.h"
#include "services/Ss1R2.h"

namespace
{

// InitDsp5502; io_RemapWriteDsp x3; io_RemapReadDsp x3;
// ISR_HDCDmaPlayHandler; InitDigitalCmdSection8et; io_HDCSetChMode;
// HDCRecordStopOnDtmf; io_HDCISDNWriteCtrlWord, io_HDCISDNSendIFrm,
// io_HDCISDNRcvIFrm, io_HDCISDNReadLapdStatus, io_HDCISDNSetCrcMode,
// io_HDCISDNSetLinkPara; io_Ss1TxCAStoIDT; ISR_HDCSs1SendR2Handler;
// io_HDCSetRcvR2Mode. A slot stays empty until its operation exists.
constexpr BOARD_OPS kOps5502 = {
    .InitDsp = InitDsp5502,
    .WriteDsp32 = io_RemapWriteDsp,
    .WriteDsp16 = io_RemapWriteDsp,
    .WriteDspBlock = io_RemapWriteDsp,
    .ReadDsp16 = io_RemapReadDsp,
    .ReadDspBurstEx = io_RemapReadDsp,
    .ReadDspBurst = io_RemapReadDsp,
    .PlayHandler = ISR_HDCDmaPlayHandler,
    .InitCmdSection = InitDigitalCmdSection8et,
    .SetChMode = io_HDCSetChModeOp,
    .RecStopOnDtmf = HDCRecordStopOnDtmf,
    .LinkSetParam = io_HDCISDNWriteCtrlWord,
    .LinkSendFrame = io_HDCISDNSendIFrm,
    .LinkRecvFrame = io_HDCISDNRcvIFrm,
    .LinkGetStatus = io_HDCISDNReadLapdStatus,
    .LinkSetCrcMode = io_HDCISDNSetCrcMode,
    .LinkSetTimers = io_HDCISDNSetLinkPara,
    .SendCas = io_Ss1TxCAStoIDT,
    .SendR2 = ISR_HDCSs1SendR2Handler,
    .SetRxR2Mode = io_HDCSetRcvR2Mode,
};
// As the DSP5502 boards, SendCas io_Ss1TxCAStoVL30.
constexpr BOARD_OPS kOpsVl30 = []
{
    BOARD_OPS ops = kOps5502;
    ops.SendCas = io_Ss1TxCAStoVL30;
    return ops;
}();

} // namespace

const DSP_LAYOUT g_DspLayout5502 = {0x96C8, 0xA760, 23, 0xDCE0};

const BOARD_FAMILY_DESC g_FamilyDsp5502 = {&kOps5502, &g_DspLayout5502, nullptr, nullptr};
const BOARD_FAMILY_DESC g_FamilyDsp5502Vl30 = {&kOpsVl30, &g_DspLayout5502, nullptr, nullptr};
