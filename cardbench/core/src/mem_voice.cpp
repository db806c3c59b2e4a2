#include "cardbench/mem_voice.h"

#include "kvkern.h"

namespace cardbench
{

MemVoiceTable g_MemVoice;

void MemVoiceTable::StopAndRelease()
{
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        MEM_VOICE_BUF& m = bufs_[static_cast<size_t>(ch)];
        if (m.bInPlay)
            KvdVox_StopPlay(ch);
        if (m.nFilling == MEM_VOICE_BUF::kVoiceRecord)
            KvdVox_StopRec(ch);
        else if (m.nFilling == MEM_VOICE_BUF::kHdlcReceive)
            KvdHdlc_StopGetToMem(ch);
        m.bInPlay = 0;
        m.nFilling = MEM_VOICE_BUF::kNone;
        m.pBuf.reset();
    }
}

} // namespace cardbench
