#include "cardbench/ss1.h"

#include "cardbench/dialog_values.h"
#include "cardbench/program.h"

#include "kvkern.h"

#include <cstdio>

namespace cardbench
{

const char kBadSpan[] = "PCM号无效";

namespace
{

// The low 8 bits of an edit's number.
uint8_t LowByte(const std::string& text)
{
    return static_cast<uint8_t>(static_cast<unsigned>(ReadSigned(text)) & 0xFFu);
}

} // namespace

void Ss1Core::SetDetectR2Mode()
{
    if (KvdSs1_SetDetectR2Mode(g_nCurCh, rx_mode, rx_switch) == -1)
        ShowErrorWithCode(hooks_);
}

std::string Ss1Core::GetRxR2(const std::string& old)
{
    const int r = KvdSs1_GetRxR2(g_nCurCh);
    if (r == -1)
    {
        ShowErrorWithCode(hooks_);
        return old;
    }
    return std::to_string(r);
}

void Ss1Core::TxCas(const std::string& edit1236)
{
    if (KvdSs1_TxCas(g_nCurCh, LowByte(edit1236)) == -1)
        ShowErrorWithCode(hooks_);
}

std::string Ss1Core::GetRxCas()
{
    const int r = KvdSs1_GetRxCas(g_nCurCh);
    if (r == -1)
        ShowErrorWithCode(hooks_);
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(r));
    return text;
}

void Ss1Core::StartTxR2(const std::string& edit1237)
{
    if (KvdSs1_StartTxR2(g_nCurCh, tx_mode, LowByte(edit1237)) == -1)
        ShowErrorWithCode(hooks_);
}

void Ss1Core::StopTxR2()
{
    if (KvdSs1_StopTxR2(g_nCurCh) == -1)
        ShowErrorWithCode(hooks_);
}

void Ss1Core::SetPcmLoopBack(const std::string& combo1320)
{
    const auto span = ReadIndex(combo1320, KvdSys_GetMaxPcm());
    if (!span)
    {
        hooks_.MessageBox(kBadSpan);
        return;
    }
    KvdTrk_SetPcmLoopBack(*span, loop_back);
}

} // namespace cardbench
