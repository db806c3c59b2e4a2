#include "cardbench/dtmf.h"

#include "cardbench/dialog_values.h"

#include "kvkern.h"

#include <algorithm>
#include <cstring>

namespace cardbench
{

const char kWaitOutOfRange[] = "MaxLen和TimeOut必须在0到65535之间";

namespace
{

// Copies at most most characters of text into dst (which holds most + 1 or
// more), with its NUL.
template <size_t N> void Store(char (&dst)[N], const std::string& text, size_t most)
{
    const size_t n = std::min({text.size(), most, N - 1});
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

std::string DigitText(int r, char c)
{
    if (r == -1 || r == 0)
        return "";
    return std::string(1, c);
}

} // namespace

DtmfCore::DtmfCore(Hooks& hooks) : hooks_(hooks), params_(kMaxChannels) {}

void DtmfCore::Init()
{
    for (int ch = 0; ch < g_nMaxCh && ch < kMaxChannels; ++ch)
    {
        DTMF_CH_PARAM& d = params_[static_cast<size_t>(ch)];
        d = DTMF_CH_PARAM{};
        Store(d.szEndChars, "#", kMaxEndChars);
        d.nMaxLen = 3;
        d.nTimeout = 1000;
        d.nSens = 3;
        Store(d.szDigits, "13901234567", kMaxDigits);
    }
}

void DtmfCore::SetCurrentChannel(int ch)
{
    cur_ = std::clamp(ch, 0, kMaxChannels - 1);
}

void DtmfCore::DigitsChanged(const std::string& edit1019)
{
    Store(cur().szDigits, edit1019, kMaxDigits);
}

void DtmfCore::EndCharsChanged(const std::string& edit1012)
{
    Store(cur().szEndChars, edit1012, kMaxEndChars);
}

void DtmfCore::TimeoutChanged(const std::string& edit1010)
{
    cur().nTimeout = ReadSigned(edit1010);
}

void DtmfCore::MaxLenChanged(const std::string& edit1011)
{
    cur().nMaxLen = ReadSigned(edit1011);
}

void DtmfCore::SensChanged(const std::string& edit1021)
{
    cur().nSens = ReadSigned(edit1021);
}

void DtmfCore::SendDtmf()
{
    if (KvdVox_SendDtmf(cur_, cur().szDigits) == -1)
        ShowErrorWithCode(hooks_);
}

void DtmfCore::StopSendDtmf()
{
    if (KvdVox_StopSendDtmf(cur_) == -1)
        ShowErrorWithCode(hooks_);
}

bool DtmfCore::ClrRcvDtmfBuf(bool clear, Buffer* shown)
{
    if (KvdVox_ClrRcvDtmfBuf(cur_) == -1)
    {
        ShowErrorWithCode(hooks_);
        return false;
    }
    shown->length = GetRcvDtmfLen();
    shown->first = GetFirstDtmfCode(clear);
    shown->last = GetLastDtmfCode();
    return true;
}

std::string DtmfCore::GetRcvDtmfLen()
{
    return std::to_string(KvdVox_GetRcvDtmfLen(cur_));
}

std::string DtmfCore::GetFirstDtmfCode(bool clear)
{
    char c = 0;
    const int r = KvdVox_GetFirstDtmfCode(cur_, &c, clear ? 1 : 0);
    if (r == -1)
        ShowErrorWithCode(hooks_);
    return DigitText(r, c);
}

std::string DtmfCore::GetLastDtmfCode()
{
    char c = 0;
    const int r = KvdVox_GetLastDtmfCode(cur_, &c);
    if (r == -1)
        ShowErrorWithCode(hooks_);
    return DigitText(r, c);
}

void DtmfCore::BeginWaitDtmf()
{
    const DTMF_CH_PARAM& d = cur();
    if (d.nMaxLen < 0 || d.nMaxLen > 0xFFFF || d.nTimeout < 0 || d.nTimeout > 0xFFFF)
    {
        hooks_.MessageBox(kWaitOutOfRange);
        return;
    }
    if (KvdVox_BeginWaitDtmf(cur_, d.szEndChars, static_cast<uint16_t>(d.nMaxLen),
                             static_cast<uint16_t>(d.nTimeout), 1) == -1)
        ShowErrorWithCode(hooks_);
}

void DtmfCore::SetRcvDTMFSens(const std::string& edit1021)
{
    SensChanged(edit1021);
    if (KvdVox_SetRcvDTMFSens(cur_, cur().nSens) == -1)
        ShowErrorWithCode(hooks_);
}

std::string DtmfCore::GetRcvDTMFSens()
{
    const int r = KvdVox_GetRcvDTMFSens(cur_);
    if (r == -1)
        ShowErrorWithCode(hooks_);
    return std::to_string(r);
}

void DtmfCore::SetRcvDtmfFlag(bool enable)
{
    KvdVox_SetRcvDtmfFlag(cur_, enable ? 1 : 0);
}

DtmfCore::Poll DtmfCore::OnTimer()
{
    Poll p;
    p.send = std::to_string(KvdVox_QuerySendDtmfProc(cur_, 1));
    char text[KVD_WAITDTMF_SIZE] = {};
    const int r = KvdVox_QueryWaitDtmf(cur_, text);
    text[KVD_WAITDTMF_SIZE - 1] = '\0';
    if (r == -1)
        p.wait = "-1";
    else if (r == 1)
        p.wait = "超时";
    else
        p.wait = text;
    return p;
}

} // namespace cardbench
