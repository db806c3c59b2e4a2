// KvdSs1_: the line signalling of SS1 channels: the ABCD bits sent and
// received on the channel's timeslot, and the R2 register signals sent and
// detected on its voice path. The driver sends what it is told and reports
// what it receives; what the bits and the signals mean is the caller's (or
// the library's call control's).
//
// The library's choices:
// - an ABCD value is four bits (0 to 15); a larger value is refused;
// - the received ABCD is the last value the driver reported, 0 until it
//   reported one; each report is also event KVD_EVT_CAS_RCV with the ABCD;
// - R2 modes: 0 backward signals, 1 forward; forward signals run 1 to 15,
//   backward 1 to 6;
// - a signal sent is sent until KvdSs1_StopTxR2; a start while a signal is
//   being sent is refused (the driver ignores it, and a far receiver that
//   reported a signal sees no new one until the tone has paused);
// - the received R2 signal is the one being received: set when the driver
//   reports it found (event KVD_EVT_R2_RCV with the signal), 0 again when
//   the driver reports its end or detection is switched off.
#include "library.h"

#include "kvdllcmd.h"
#include "kvsysmsg.h"

#include <string>

using namespace kvkern::lib;

namespace
{

constexpr int kForwardSignals = 15;
constexpr int kBackwardSignals = 6;

// The SS1 channel nCh of a running library, or null with the last error set.
Channel* Ss1ChannelOf(int nCh)
{
    Channel* c = ChannelOf(nCh);
    if (c && c->type != KVD_CHTYPE_SS1)
    {
        Fail(kErrArgument, "channel " + std::to_string(nCh) + " is not an SS1 channel");
        return nullptr;
    }
    return c;
}

// The SS1 channel nCh and an R2 mode nMode (0 or 1), or null with the last
// error set.
Channel* Ss1ChannelWithMode(int nCh, int nMode)
{
    Channel* c = Ss1ChannelOf(nCh);
    if (c && nMode != 0 && nMode != 1)
    {
        Fail(kErrArgument, "mode " + std::to_string(nMode) + " is not an R2 mode (0 backward, 1 forward)");
        return nullptr;
    }
    return c;
}

} // namespace

namespace kvkern::lib
{

bool Ss1SendR2(const Channel& c, bool forward, uint8_t signal, uint32_t ticks)
{
    const uint8_t p[6] = {uint8_t(forward ? 1 : 0), signal,
                          uint8_t(ticks),           uint8_t(ticks >> 8),
                          uint8_t(ticks >> 16),     uint8_t(ticks >> 24)};
    return SendCommand(c, E_DLLCMD_SENDR2, p, sizeof p);
}

bool Ss1DetectR2(const Channel& c, bool forward, bool on)
{
    const uint8_t p[2] = {uint8_t(forward ? 1 : 0), uint8_t(on ? 1 : 0)};
    return SendCommand(c, DLLCMD_SETRXR2MODE, p, sizeof p);
}

bool Ss1SendCas(const Channel& c, uint8_t abcd)
{
    return SendCommand(c, E_DLLCMD_SETTXCAS, &abcd, 1);
}

bool Ss1Message(Channel* c, uint32_t ch, uint8_t code, const uint8_t* d, uint16_t len)
{
    switch (code)
    {
    case SYS_SS1_CAS:
        if (len >= 1)
        {
            c->ss1.rxCas = d[0] & 0x0F;
            QueueEvent(KVD_EVT_CAS_RCV, ch, uint32_t(c->ss1.rxCas));
            Ss1CallLine(c);
        }
        return true;
    case SYS_SS1_R2FOUND:
        if (len >= 1)
        {
            c->ss1.rxR2 = d[0];
            QueueEvent(KVD_EVT_R2_RCV, ch, d[0]);
            Ss1CallR2(c, d[0]);
        }
        return true;
    case SYS_SS1_R2OFF:
        c->ss1.rxR2 = 0;
        Ss1CallR2Off(c);
        return true;
    case SYS_SS1_ENDOFSENDR2:
        c->ss1.sendingR2 = false;
        return true;
    default:
        return false;
    }
}

} // namespace kvkern::lib

extern "C"
{

    int KvdSs1_GetRxCas(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = Ss1ChannelOf(nCh);
        return c ? c->ss1.rxCas : -1;
    }

    int KvdSs1_GetRxR2(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = Ss1ChannelOf(nCh);
        return c ? c->ss1.rxR2 : -1;
    }

    int KvdSs1_SetDetectR2Mode(int nCh, int nMode, int bOn)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = Ss1ChannelWithMode(nCh, nMode);
        if (!c)
            return -1;
        if (bOn != 0 && bOn != 1)
            return Fail(kErrArgument, "the switch " + std::to_string(bOn) + " is neither 0 (off) nor 1 (on)");
        if (!Ss1DetectR2(*c, nMode == 1, bOn == 1))
            return -1;
        c->ss1.rxR2 = 0;
        return 0;
    }

    int KvdSs1_TxCas(int nCh, uint8_t ucAbcd)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = Ss1ChannelOf(nCh);
        if (!c)
            return -1;
        if (ucAbcd > 15)
            return Fail(kErrArgument, std::to_string(ucAbcd) + " is not four signalling bits (0 to 15)");
        return Ss1SendCas(*c, ucAbcd) ? 0 : -1;
    }

    int KvdSs1_StartTxR2(int nCh, int nMode, uint8_t ucSignal)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = Ss1ChannelWithMode(nCh, nMode);
        if (!c)
            return -1;
        const int last = nMode == 1 ? kForwardSignals : kBackwardSignals;
        if (ucSignal < 1 || ucSignal > last)
            return Fail(kErrArgument, "signal " + std::to_string(ucSignal) + " is not a " +
                                          (nMode == 1 ? "forward" : "backward") + " R2 signal (1 to " +
                                          std::to_string(last) + ")");
        if (c->ss1.sendingR2)
            return Fail(kErrBusy, "channel " + std::to_string(nCh) + " is sending an R2 signal");
        if (!Ss1SendR2(*c, nMode == 1, ucSignal, kR2UntilStopped))
            return -1;
        c->ss1.sendingR2 = true;
        return 0;
    }

    int KvdSs1_StopTxR2(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = Ss1ChannelOf(nCh);
        if (!c)
            return -1;
        if (!SendCommand(*c, E_DLLCMD_STOPSENDR2, nullptr, 0))
            return -1;
        c->ss1.sendingR2 = false;
        return 0;
    }
}
