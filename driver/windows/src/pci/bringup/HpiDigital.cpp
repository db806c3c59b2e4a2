// The host-port digital boards of the 9030, 9050 and 9052 bridges, the Shv
// analog boards 282 and 283 and the 32-channel board 284.
#include "bringup/BoardFamily.h"
#include "hw/ChDspWords.h"
#include "hw/Mt9075.h"
#include "hw/ParamBlocks.h"
#include "services/Play.h"
#include "services/Record.h"
#include "services/Lapd.h"
#include "services/Ss1R2.h"

namespace
{

// ISR_PlayHandler; InitChDspParaAecFax; io_SetChMode; RecordStopOnDtmf;
// io_ISDNWriteCtrlWord, io_ISDNSendIFrm, io_ISDNRcvIFrm,
// io_ISDNReadLapdStatus, io_ISDNSetCrcMode, io_ISDNSetLinkPara;
// io_Ss1TxCASto9075; ISR_Ss1SendR2Handler; io_SetChMode. A slot stays empty
// until its operation exists.
const BOARD_OPS kOps = {
    .PlayHandler = ISR_PlayHandler,
    .InitCmdSection = InitChDspParaAecFax,
    .SetChMode = io_SetChMode,
    .RecStopOnDtmf = RecordStopOnDtmf,
    .LinkSetParam = io_ISDNWriteCtrlWord,
    .LinkSendFrame = io_ISDNSendIFrm,
    .LinkRecvFrame = io_ISDNRcvIFrm,
    .LinkGetStatus = io_ISDNReadLapdStatus,
    .LinkSetCrcMode = io_ISDNSetCrcMode,
    .LinkSetTimers = io_ISDNSetLinkPara,
    .SendCas = io_Ss1TxCASto9075,
    .SendR2 = ISR_Ss1SendR2Handler,
    .SetRxR2Mode = io_SetChMode,
};

} // namespace

const BOARD_FAMILY_DESC g_FamilyHpiDigital = {&kOps, nullptr, nullptr, nullptr};
