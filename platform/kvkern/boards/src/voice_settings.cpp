// KvdVox_: the voice settings of a channel and what the driver measures:
// play and record volume, two-way record, record gain control, the DTMF
// receiver's sensitivity and the DTMF wait, the tone generator's settings,
// the energy and the sound of the line, the tone analysis, and whether the
// line voltage is scanned. Settings the driver keeps go to it as commands;
// the library keeps what it sent, so that the getters report it.
#include "g711.h"
#include "library.h"

#include "kvdllcmd.h"
#include "kvsysmsg.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kvkern::lib
{
namespace
{

constexpr int kFmtALaw = 6, kFmtULaw = 7;

// The record gain byte of a volume step: 16 is the gain 1, and a step is
// 2 dB (-7 gives 3, +6 gives 64).
uint8_t RecordGain(int step)
{
    return uint8_t(std::lround(16.0 * std::pow(10.0, step / 10.0)));
}

// The frequency the tone analysis looks for: that of the dial, busy and
// ringback tones, 450 Hz.
constexpr uint16_t kToneHz = 450;

// Tone periods in ticks of 8 ms; a change that lasts less than the gap is
// no change (the user tones' steady tone has a one-tick break a cadence).
constexpr uint32_t kToneGap = 4;
constexpr uint32_t kDialOn = 188;                        // 1.5 s of tone without a break
constexpr uint32_t kBusyMin = 25, kBusyMax = 63;         // 200 to 500 ms on and off
constexpr uint32_t kRingOnMin = 88, kRingOnMax = 163;    // 0.7 to 1.3 s on
constexpr uint32_t kRingOffMin = 375, kRingOffMax = 625; // 3 to 5 s off
constexpr uint32_t kToneHold = 688;                      // 5.5 s: a tone's off period
enum
{
    kToneUnknown = 0,
    kToneDial = 1,
    kToneBusy = 2,
    kToneRingback = 3,
    kToneVoice = 4,
    kToneSilence = 6,
};

uint32_t ChannelNumber(const Channel& c)
{
    return uint32_t(&c - Channels().data());
}

// The channel's energy and tone analysis are asked of the driver once, at
// the first call that needs them, and then reported at every tick.
bool AskEnergy(Channel* c)
{
    static const uint8_t kUser = 1;
    if (c->vox.energyAsked)
        return true;
    if (!SendCommand(*c, E_DLLCMD_EnergyDetectUser, &kUser, 1))
        return false;
    c->vox.energyAsked = true;
    return true;
}

// The analysis looks for the tone frequency; the peak frequency (a
// parameter A that is not 0) is asked by its own getter only, for it is the
// DSP's costliest analysis.
bool AskAnalysis(Channel* c)
{
    static const uint8_t kParamB[12] = {uint8_t(kToneHz), uint8_t(kToneHz >> 8)};
    if (c->vox.analysisAsked)
        return true;
    if (!SendCommand(*c, E_DLLCMD_SetTAParamB, kParamB, sizeof kParamB) ||
        !SendCommand(*c, E_DLLCMD_EnableTAReport, nullptr, 0))
        return false;
    c->vox.analysisAsked = true;
    return true;
}

bool AskPeak(Channel* c)
{
    static const uint8_t kParamA[2] = {1, 0};
    if (c->vox.peakAsked)
        return true;
    if (!AskAnalysis(c) || !SendCommand(*c, E_DLLCMD_SetTAParamA, kParamA, sizeof kParamA))
        return false;
    c->vox.peakAsked = true;
    return true;
}

// One analysis report: the line's level (word 0 its shift count, word 1 its
// mantissa) and that of the tone frequency (word 2, in units of 65536). The
// tone is on while it carries half the level or more and the level is
// voice; its on and off periods (a change counts once it has lasted the
// gap) tell dial tone, busy tone and ringback. A
// line with voice but no tone is voice, one without voice silence, except in
// the off period of a tone found.
void TakeAnalysis(Channel* c, uint32_t now)
{
    Vox& v = c->vox;
    const uint64_t level = v.analysis[0] < 48 ? uint64_t(v.analysis[1]) << v.analysis[0] : UINT64_MAX;
    const bool sound = level >= uint64_t(v.minVoice);
    const bool on = sound && uint64_t(v.analysis[2]) * 65536 * 2 >= level;
    if (!v.analysisKnown)
    {
        v.toneOn = on;
        v.toneSince = now;
    }
    else if (on == v.toneOn)
        v.changing = false;
    else if (!v.changing)
    {
        v.changing = true;
        v.changeSince = now;
    }
    else if (now - v.changeSince >= kToneGap)
    {
        (v.toneOn ? v.lastOn : v.lastOff) = v.changeSince - v.toneSince;
        v.toneOn = on;
        v.toneSince = v.changeSince;
        v.changing = false;
    }
    const uint32_t held = now - v.toneSince;
    const bool tone = v.tone == kToneDial || v.tone == kToneBusy || v.tone == kToneRingback;
    if (on)
    {
        if (held >= kDialOn)
            v.tone = kToneDial;
        else if (v.lastOn >= kBusyMin && v.lastOn <= kBusyMax && v.lastOff >= kBusyMin &&
                 v.lastOff <= kBusyMax)
            v.tone = kToneBusy;
        else if (v.lastOn >= kRingOnMin && v.lastOn <= kRingOnMax && v.lastOff >= kRingOffMin &&
                 v.lastOff <= kRingOffMax)
            v.tone = kToneRingback;
        else if (!tone)
            v.tone = kToneUnknown;
    }
    else if (!(tone && !sound && held < kToneHold))
        v.tone = sound ? kToneVoice : kToneSilence;
}

int NotMeasured(int nCh, const char* what)
{
    return Fail(kErrNotAvailable, std::string("the driver has reported no ") + what + " of channel " +
                                      std::to_string(nCh) + " yet");
}

int BadStep(int step, int low, int high)
{
    return Fail(kErrArgument, "volume step " + std::to_string(step) + " is not one (" + std::to_string(low) +
                                  " to " + std::to_string(high) + ")");
}

// Ends the wait with its state and tells the target.
void EndWait(Channel* c, int state)
{
    c->vox.waitState = state;
    QueueEvent(KVD_EVT_WAITDTMF_END, ChannelNumber(*c), uint32_t(state));
}

void WaitDigit(Channel* c, char d)
{
    Vox& v = c->vox;
    if (v.waitState != 0)
        return;
    if (v.waitEnd.find(d) != std::string::npos)
        return EndWait(c, 2); // the end character is not one of the digits
    v.waitDigits += d;
    if (v.waitMax != 0 && v.waitDigits.size() >= v.waitMax)
        EndWait(c, 2);
}

// A measure of the line's energy; a silence begins with the first measure
// below the channel's least voice energy.
void TakeEnergy(Channel* c, uint32_t energy)
{
    Vox& v = c->vox;
    const bool sound = int64_t(energy) >= v.minVoice;
    if (!v.energyKnown || (v.sound && !sound))
        v.silentSince = Clock::now();
    v.energy = energy;
    v.sound = sound;
    v.energyKnown = true;
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

} // namespace

void VoxMessage(Channel* c, uint8_t code, const uint8_t* d, uint16_t len)
{
    Vox& v = c->vox;
    switch (code)
    {
    case SYS_DTMF_DIGIT:
        if (len >= 1)
            WaitDigit(c, char(d[0]));
        return;
    case SYS_CH_EVENT:
        // The second value is the energy the driver's detectors take.
        if (len >= SYS_CH_EVENT_LEN)
            TakeEnergy(c, Le32(d + 4));
        return;
    case SYS_TA_PARA:
        if (len >= SYS_TA_PARA_LEN_VESX)
        {
            std::memset(v.analysis, 0, sizeof v.analysis);
            for (uint16_t i = 0; i < std::min<uint16_t>(len, SYS_TA_PARA_LEN) / 2; ++i)
                v.analysis[i] = uint16_t(d[2 * i] | d[2 * i + 1] << 8);
            TakeAnalysis(c, Boards()[size_t(c->board)].tick);
            v.analysisKnown = true;
        }
        return;
    case SYS_HOOK_CHG:
        // The line released while a play runs that stops on it.
        if (len >= SYS_HOOK_CHG_LEN && d[0] == 0 && v.stopOnRelease && c->play.active &&
            SendCommand(*c, E_DLLCMD_STOPPLAY, nullptr, 0))
        {
            ++c->play.stopsInFlight;
            ForgetPlay(c);
            c->play.result = 4;
            QueueEvent(KVD_EVT_PROC_PLAYEND, ChannelNumber(*c), 4);
        }
        return;
    default:
        return;
    }
}

void VoxTick(Channel* c)
{
    Vox& v = c->vox;
    if (v.waitState == 0 && v.waitTimed && Clock::now() >= v.waitUntil)
        EndWait(c, 1);
}

// The play volume scales G.711 plays by 2 dB a step; the ADPCM formats are
// played as they are.
const uint8_t* ScalePlay(const Channel& c, const uint8_t* src, uint32_t* n, uint8_t* buf)
{
    const int step = c.vox.playStep;
    const int format = c.play.format;
    if (step == 0 || (format != kFmtALaw && format != kFmtULaw))
        return src;
    const double gain = std::pow(10.0, step / 10.0);
    *n = std::min<uint32_t>(*n, 4096);
    for (uint32_t i = 0; i < *n; ++i)
    {
        const int linear = format == kFmtALaw ? LinearOfALaw(src[i]) : LinearOfULaw(src[i]);
        const auto scaled = int16_t(std::clamp<long>(std::lround(linear * gain), -32768, 32767));
        buf[i] = format == kFmtALaw ? ALawOf(scaled) : ULawOf(scaled);
    }
    return buf;
}

} // namespace kvkern::lib

using namespace kvkern::lib;

extern "C"
{

    // ---- volume and record gain ---------------------------------------------

    int KvdVox_PlayVolumeAdjust(int nCh, int nStep)
    {
        KVD_CHANNEL(c);
        if (nStep < -6 || nStep > 6)
            return BadStep(nStep, -6, 6);
        c->vox.playStep = nStep;
        return 0;
    }

    int KvdVox_RecVolumeAdjust(int nCh, int nStep)
    {
        KVD_CHANNEL(c);
        if (nStep < -7 || nStep > 6)
            return BadStep(nStep, -7, 6);
        const uint8_t gain = RecordGain(nStep);
        if (!SendCommand(*c, E_DLLCMD_SetRecordGain, &gain, 1))
            return -1;
        c->vox.recStep = nStep;
        return 0;
    }

    // Two-way record: the record gain word's second byte is the gain at
    // which the channel's sent voice joins its record; 0 leaves it out.
    int KvdVox_SetBidirRec(int nCh, int bOn, int nStep)
    {
        KVD_CHANNEL(c);
        if (nStep < -7 || nStep > 6)
            return BadStep(nStep, -7, 6);
        const uint8_t gain = bOn ? RecordGain(nStep) : 0;
        if (!SendCommand(*c, E_DLLCMD_SetRecordGainHiByte, &gain, 1))
            return -1;
        c->vox.bidirOn = bOn ? 1 : 0;
        c->vox.bidirStep = nStep;
        return 0;
    }

    int KvdVox_GetBidirRec(int nCh, int* pbOn, int* pnStep)
    {
        KVD_CHANNEL(c);
        if (!pbOn || !pnStep)
            return Fail(kErrArgument, "the flag or the step is missing");
        *pbOn = c->vox.bidirOn;
        *pnStep = c->vox.bidirStep;
        return 0;
    }

    int KvdVox_SetAGCRecFlag(int nCh, int bOn)
    {
        KVD_CHANNEL(c);
        const uint8_t on = bOn ? 1 : 0;
        if (!SendCommand(*c, E_DLLCMD_SetRecordAgc, &on, 1))
            return -1;
        c->vox.agc = on;
        return 0;
    }

    int KvdVox_GetAGCRecFlag(int nCh)
    {
        KVD_CHANNEL(c);
        return c->vox.agc;
    }

    // ---- DTMF receive -------------------------------------------------------

    // Sensitivity 6 takes a digit from one tick of its tone, 1 from six: the
    // detector hits the driver needs are 7 - sensitivity (its off count is
    // left to the driver).
    int KvdVox_SetRcvDTMFSens(int nCh, int nSens)
    {
        KVD_CHANNEL(c);
        if (nSens < 1 || nSens > 6)
            return Fail(kErrArgument, "DTMF sensitivity " + std::to_string(nSens) + " is not one (1 to 6)");
        const uint8_t hits = uint8_t(7 - nSens);
        if (!SendCommand(*c, E_DLLCMD_SetDtmfDetectPara, &hits, 1))
            return -1;
        c->vox.dtmfSens = nSens;
        return 0;
    }

    int KvdVox_GetRcvDTMFSens(int nCh)
    {
        KVD_CHANNEL(c);
        if (c->vox.dtmfSens == 0)
            return Fail(kErrNotAvailable, "no DTMF sensitivity was set on channel " + std::to_string(nCh) +
                                              ": its receiver runs with the driver's own counts");
        return c->vox.dtmfSens;
    }

    // The wait takes the digits received after it began (with nFlag set,
    // the receive buffer's digits first) until wMaxLen of them (0: no
    // limit), one of szEndChars or wTimeout ms (0: no time limit).
    int KvdVox_BeginWaitDtmf(int nCh, const char* szEndChars, uint16_t wMaxLen, uint16_t wTimeout, int nFlag)
    {
        KVD_CHANNEL(c);
        Vox& v = c->vox;
        const std::string end = szEndChars ? szEndChars : "";
        if (end.size() > 19)
            return Fail(kErrArgument, "at most 19 characters end a DTMF wait");
        if (wMaxLen == 0 && end.empty() && wTimeout == 0)
            return Fail(kErrArgument, "a DTMF wait needs a most digits, an end character or a time-out");
        v.waitEnd = end;
        v.waitMax = std::min<size_t>(wMaxLen, KVD_WAITDTMF_SIZE - 1);
        v.waitTimed = wTimeout != 0;
        v.waitUntil = Clock::now() + std::chrono::milliseconds(wTimeout);
        v.waitDigits.clear();
        v.waitState = 0;
        if (nFlag)
            for (char d : c->digits)
                WaitDigit(c, d);
        return 0;
    }

    int KvdVox_QueryWaitDtmf(int nCh, char* szDigits)
    {
        KVD_CHANNEL(c);
        if (!szDigits)
            return Fail(kErrArgument, "the digit buffer is missing");
        const Vox& v = c->vox;
        if (v.waitState < 0)
            return Fail(kErrArgument, "no DTMF wait was begun on channel " + std::to_string(nCh));
        const size_t n = std::min<size_t>(v.waitDigits.size(), KVD_WAITDTMF_SIZE - 1);
        std::memcpy(szDigits, v.waitDigits.data(), n);
        szDigits[n] = 0;
        return v.waitState;
    }

    // ---- the tone generator -------------------------------------------------

    // Frequencies 0 to 4000 Hz, volumes -60 to 0 dBm0; kept by the library.
    int KvdVox_SetSendTonePara(int nCh, int nFreq1, int nVolume1, int nFreq2, int nVolume2)
    {
        KVD_CHANNEL(c);
        auto freq = [](int f) { return f >= 0 && f <= 4000; };
        auto volume = [](int v) { return v >= -60 && v <= 0; };
        if (!freq(nFreq1) || !freq(nFreq2) || !volume(nVolume1) || !volume(nVolume2))
            return Fail(kErrArgument, "tone frequencies are 0 to 4000 Hz and volumes -60 to 0 dBm0");
        Vox& v = c->vox;
        v.tonePara = true;
        v.freq1 = nFreq1;
        v.volume1 = nVolume1;
        v.freq2 = nFreq2;
        v.volume2 = nVolume2;
        return 0;
    }

    int KvdVox_GetSendTonePara(int nCh, int* pnFreq1, int* pnVolume1, int* pnFreq2, int* pnVolume2)
    {
        KVD_CHANNEL(c);
        if (!pnFreq1 || !pnVolume1 || !pnFreq2 || !pnVolume2)
            return Fail(kErrArgument, "the frequencies or the volumes are missing");
        const Vox& v = c->vox;
        if (!v.tonePara)
            return Fail(kErrNotAvailable, "no tone parameters were set on channel " + std::to_string(nCh));
        *pnFreq1 = v.freq1;
        *pnVolume1 = v.volume1;
        *pnFreq2 = v.freq2;
        *pnVolume2 = v.volume2;
        return 0;
    }

    // ---- energy, sound and tone analysis ------------------------------------

    // The least energy that counts as voice: until set 1000000, the mean
    // square of a 16-bit line of RMS 1000 (about -24 dBm0).
    int KvdVox_SetMinVocEnergy(int nCh, int nEnergy)
    {
        KVD_CHANNEL(c);
        if (nEnergy < 0)
            return Fail(kErrArgument, "the least voice energy is not negative");
        if (!AskEnergy(c))
            return -1;
        c->vox.minVoice = nEnergy;
        return 0;
    }

    int KvdVox_GetTmEnergy(int nCh)
    {
        KVD_CHANNEL(c);
        if (!AskEnergy(c))
            return -1;
        if (!c->vox.energyKnown)
            return NotMeasured(nCh, "energy");
        return int(std::min<uint32_t>(c->vox.energy, INT_MAX));
    }

    // 1 while the energy is voice, 0 in a silence.
    int KvdVox_QueryIsSound(int nCh)
    {
        KVD_CHANNEL(c);
        if (!AskEnergy(c))
            return -1;
        if (!c->vox.energyKnown)
            return NotMeasured(nCh, "energy");
        return c->vox.sound ? 1 : 0;
    }

    // How long the silence has lasted, in ms; 0 while there is voice.
    int KvdVox_GetNoSoundTime(int nCh)
    {
        KVD_CHANNEL(c);
        if (!AskEnergy(c))
            return -1;
        const Vox& v = c->vox;
        if (!v.energyKnown)
            return NotMeasured(nCh, "energy");
        if (v.sound)
            return 0;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - v.silentSince);
        return int(std::min<int64_t>(ms.count(), INT_MAX));
    }

    // The peak frequency in Hz: the fourth analysis value's low half.
    int KvdVox_GetPeakFreq(int nCh)
    {
        KVD_CHANNEL(c);
        if (!AskPeak(c))
            return -1;
        if (!c->vox.analysisKnown)
            return NotMeasured(nCh, "tone analysis");
        return c->vox.analysis[6];
    }

    int KvdVox_GetToneAnalyzeResult(int nCh)
    {
        KVD_CHANNEL(c);
        if (!AskAnalysis(c))
            return -1;
        if (!c->vox.analysisKnown)
            return NotMeasured(nCh, "tone analysis");
        return c->vox.tone;
    }

    // ---- the line -----------------------------------------------------------

    // The driver leaves the channel out of its line-voltage scan; the
    // library forgets the last voltage and takes none until the scan is on
    // again.
    int KvdVox_SetIgnoreLineVoltage(int nCh, int bIgnore)
    {
        KVD_CHANNEL(c);
        const uint8_t off = bIgnore ? 1 : 0;
        if (!SendCommand(*c, E_DLLCMD_SetAdScanOff, &off, 1))
            return -1;
        c->vox.ignoreVoltage = off != 0;
        if (off)
            c->lineVoltage = -1;
        return 0;
    }
}
