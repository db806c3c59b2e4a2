// The board library's voice calls over the driver and the default machine in
// this process: play lists and prompts reach the DSP's play ring in order,
// a pause holds the play on the driver and the restart goes on from where
// it was, stop digits end plays, DTMF waits end as asked, and the settings
// arrive in the driver's channel records.
#include "boards_machine_fixture.h"
#include "core/Board.h"
#include "core/DevExt.h"
#include "kvring.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using kvkern_machine_test::BoardLibraryOnTheMachine;
using kvkern_machine_test::BoardService;
using kvkern_machine_test::Posted;

// Waits for a condition; generous, for a loaded machine.
bool Until(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string LastError()
{
    char text[KVD_LASTERR_SIZE] = {};
    KvdSys_GetLastErrMsg(text);
    return text;
}

// Channels 120 to 239 are those of board 1, the host-port E1 board; 240 to
// 271 the analog board's; 0 to 119 the DSP5502 E1 board's.
struct Where
{
    size_t board;
    int local;
};

Where Of(int ch)
{
    if (ch < 120)
        return {0, ch};
    if (ch < 240)
        return {1, ch - 120};
    if (ch < 272)
        return {2, ch - 240};
    return {3, ch - 272};
}

// What the driver and the DSP hold of the library's channels.
template <class Base> class VoiceBase : public Base
{
  protected:
    const CHANNEL& Driver(int ch)
    {
        const Where w = Of(ch);
        auto* pdx = static_cast<PDEVICE_EXTENSION>(
            this->host.devices().at(w.board).pdo->AttachedDevice->DeviceExtension);
        return pdx->pBoard->pBCh[w.local];
    }
    // The first n bytes of the host-port DSP's play ring of channel ch.
    std::vector<uint8_t> DspRing(int ch, size_t n)
    {
        const CHANNEL& c = Driver(ch);
        const sim::dsp::Dsp& dsp = *this->boards.at(1)->host_port_dsps.at(c.ucDspSel);
        std::vector<uint8_t> bytes;
        for (uint16_t w : dsp.words(c.Play.wRingStart, (n + 1) / 2))
        {
            bytes.push_back(uint8_t(w));
            bytes.push_back(uint8_t(w >> 8));
        }
        bytes.resize(n);
        return bytes;
    }
    // Has the driver inject a received digit on channel ch, as its command
    // queue's only producer at that moment (the library sends nothing on it
    // meanwhile).
    void Inject(int ch, char digit)
    {
        const Where w = Of(ch);
        const kvkern::EnabledBoard board = kvkern::EnabledBoards()[w.board];
        const uint8_t item[6] = {99, uint8_t(w.local), uint8_t(w.local >> 8), 1, 0, uint8_t(digit)};
        ASSERT_EQ(KvRing_AppendMsg(board.queues.dllToSys, board.queues.queueCapacity, sizeof item, item),
                  KVRING_OK);
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (this->dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
};

using Voice = VoiceBase<BoardService>;
using VoiceSettings = VoiceBase<BoardLibraryOnTheMachine>;

std::vector<uint8_t> Bytes(uint8_t first, size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(first + i);
    return b;
}

// A WAVE file of A-law data: the format chunk (tag 6) and the data chunk.
std::vector<uint8_t> Wave(const std::vector<uint8_t>& data)
{
    auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
    for (uint8_t b : le32(uint32_t(4 + 8 + 16 + 8 + data.size())))
        w.push_back(b);
    const uint8_t fmt[] = {'W',  'A',  'V', 'E', 'f',  'm',  't', ' ', 16, 0, 0, 0, 6,   0,   1,   0,
                           0x40, 0x1F, 0,   0,   0x40, 0x1F, 0,   0,   1,  0, 8, 0, 'd', 'a', 't', 'a'};
    w.insert(w.end(), fmt, fmt + sizeof fmt);
    for (uint8_t b : le32(uint32_t(data.size())))
        w.push_back(b);
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A list or prompt play is one play of the driver: its sources reach the
// DSP's play ring one after the other, in the order asked, followed by the
// A-law silence pad, and the play ends normally with all their bytes.
TEST_F(Voice, ListsAndPromptsPlayTheirSourcesInOrder)
{
    const std::vector<uint8_t> e0 = Bytes(0x10, 20), e1 = Bytes(0x40, 10), e2 = Bytes(0x60, 30);
    const std::string raw = File("raw.vox", Bytes(0x80, 40));
    const std::string wave = File("tone.wav", Wave(Bytes(0xB0, 16)));
    ASSERT_EQ(KvdVox_MemListAppend(e0.data(), int(e0.size()), 6), 0);
    ASSERT_EQ(KvdVox_MemListAppend(e1.data(), int(e1.size()), -1), 0);
    ASSERT_EQ(KvdVox_MemListAppend(e2.data(), int(e2.size()), 6), 0);
    EXPECT_EQ(KvdVox_GetMaxPromtSeg(), 20); // prompt.ini's MaxIndexSeg
    ASSERT_EQ(KvdVox_AppendDataToPromt(3, "hello", -1, wave.c_str(), 0, -1), 0);
    ASSERT_EQ(KvdVox_AppendDataToPromt(19, "world", 6, raw.c_str(), 30, -1), 0);
    struct Row
    {
        int ch;
        std::function<int()> start;
        std::vector<uint8_t> expected;
    };
    const uint16_t order[] = {2, 0, 2};
    const Row rows[] = {
        {120, [&] { return KvdVox_MemListPlayStart(120, order, 3); }, Join(Join(e2, e0), e2)},
        {121,
         [&]
         {
             return KvdVox_FileListAppend(121, raw.c_str(), 6, 4, 10) == 0 &&
                            KvdVox_FileListAppend(121, wave.c_str(), -1, 2, -1) == 0
                        ? KvdVox_FileListPlayStart(121)
                        : -1;
         },
         Join(Bytes(0x84, 10), Bytes(0xB2, 14))},
        {122, [] { return KvdVox_StartPlayPromptString(122, "world, hello world"); },
         Join(Join(Bytes(0x9E, 10), Bytes(0xB0, 16)), Bytes(0x9E, 10))},
    };
    for (const Row& r : rows)
    {
        ASSERT_EQ(r.start(), 0) << r.ch << ": " << LastError();
        Posted end{};
        ASSERT_TRUE(target.WaitFor(KVD_EVT_BASE + KVD_EVT_PROC_PLAYEND, uint32_t(r.ch), &end)) << r.ch;
        EXPECT_EQ(end.value, 1u) << r.ch;
        KVD_PLAY_INFO info{};
        ASSERT_EQ(KvdVox_QueryPlayInfo(r.ch, &info), 1);
        EXPECT_EQ(info.nPlayed, int(r.expected.size())) << r.ch;
        const std::vector<uint8_t> ring = DspRing(r.ch, r.expected.size() + 2);
        EXPECT_EQ(std::vector<uint8_t>(ring.begin(), ring.end() - 2), r.expected) << r.ch;
        EXPECT_EQ(ring[r.expected.size()], 0xD5) << r.ch;
    }
    // The file list stays for another play; deleted, it is empty.
    EXPECT_EQ(KvdVox_FileListDelete(121), 0);
    EXPECT_EQ(KvdVox_FileListPlayStart(121), -1);
    EXPECT_EQ(LastError(), "the file list of channel 121 is empty");
}

// What the lists and prompts do not hold is refused with a text, and
// nothing is played.
TEST_F(Voice, ListsAndPromptsRefuseWhatTheyDoNotHold)
{
    static const uint8_t alaw[8] = {}, ulaw[8] = {};
    ASSERT_EQ(KvdVox_MemListAppend(alaw, 8, 6), 0);
    ASSERT_EQ(KvdVox_MemListAppend(ulaw, 8, 7), 0);
    const std::string raw = File("raw.vox", Bytes(0, 40));
    ASSERT_EQ(KvdVox_AppendDataToPromt(0, "one", 6, raw.c_str(), 0, -1), 0);
    const uint16_t missing[] = {0, 2}, mixed[] = {0, 1};
    struct Row
    {
        std::function<int()> call;
        std::string text;
    };
    const Row rows[] = {
        {[&] { return KvdVox_MemListPlayStart(130, missing, 2); },
         "the memory list has no entry 2 (2 entries)"},
        {[&] { return KvdVox_MemListPlayStart(130, mixed, 2); },
         "the parts of a play have formats 6 and 7: a play has one format"},
        {[] { return KvdVox_MemListAppend(alaw, 8, 5); }, "format 5 is not a format the library plays"},
        {[] { return KvdVox_StartPlayPromptString(130, "one two"); }, "no prompt segment is called \"two\""},
        {[] { return KvdVox_StartPlayPromptString(130, " , "); }, "the prompt string names no segment"},
        {[&] { return KvdVox_AppendDataToPromt(1, "one", 6, raw.c_str(), 0, -1); },
         "the alias \"one\" names prompt segment 0 already"},
        {[&] { return KvdVox_AppendDataToPromt(20, "x", 6, raw.c_str(), 0, -1); },
         "prompt segment 20 is not one (0 to 19)"},
        {[&] { return KvdVox_AppendDataToPromt(2, "x", 6, raw.c_str(), 41, -1); },
         "the start or the most bytes of the play is not one"},
        {[] { return KvdVox_DelDataToPromt(5); }, "prompt segment 5 holds no data"},
        {[] { return KvdVox_SetMaxPromtSeg(0); }, "0 is not a number of prompt segments (1 to 65535)"},
        {[&] { return KvdVox_FileListAppend(130, (raw + "x").c_str(), 6, 0, -1); },
         "the file " + raw + "x cannot be read"},
        {[] { return KvdVox_PauseFilePlay(130); }, "channel 130 plays nothing to pause"},
        {[] { return KvdVox_RestartFilePlay(130); }, "channel 130 has no paused play"},
        {[] { return KvdVox_SetStopPlayCond(130, 1, 1, "12x"); },
         "the stop digits \"12x\" are not 1 to 16 of 0-9, * and #"},
        {[] { return KvdVox_SetStopPlayCond(130, 8, 1, ""); }, "stop mask 8 is not one (bits 1, 2, 4)"},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.call(), -1) << r.text;
        EXPECT_EQ(LastError(), r.text);
    }
    KVD_PLAY_INFO info{};
    ASSERT_EQ(KvdVox_QueryPlayInfo(130, &info), 1);
    EXPECT_EQ(info.nResult, 1); // no play ran
    // Fewer segments drop those above; the prompt of segment 0 stays.
    ASSERT_EQ(KvdVox_SetMaxPromtSeg(1), 0);
    EXPECT_EQ(KvdVox_GetMaxPromtSeg(), 1);
    EXPECT_EQ(KvdVox_DelDataToPromt(0), 0);
    EXPECT_EQ(KvdVox_MemListDelet(), 0);
    EXPECT_EQ(KvdVox_MemListPlayStart(130, mixed, 1), -1);
}

// A pause stops the play on the driver and holds it with result 6; the
// restart plays on from the bytes after those the driver had taken: the
// DSP's ring is filled again from them. A stop of the paused play ends it
// with result 5. (Without the DSP's firmware the DSP plays nothing, so the
// driver takes just the first fill of its ring.)
TEST_F(Voice, PauseHoldsThePlayAndRestartGoesOnFromWhereItWas)
{
    static uint8_t voice[2000];
    for (size_t i = 0; i < sizeof voice; ++i)
        voice[i] = uint8_t(i % 251);
    ASSERT_EQ(KvdVox_MemPlayStart(131, 6, voice, sizeof voice, 0, -1), 0);
    // The play runs on the driver: its start applied, the end of the data
    // (all of it in the play ring) taken.
    const CHANNEL& c = Driver(131);
    ASSERT_TRUE(Until([&] { return c.ucPlayState >= 1 && c.ucPlayState <= 3; }));
    ASSERT_EQ(KvdVox_PauseFilePlay(131), 0);
    KVD_PLAY_INFO info{};
    ASSERT_EQ(KvdVox_QueryPlayInfo(131, &info), 1);
    EXPECT_EQ(info.nResult, 6);
    ASSERT_TRUE(Until([&] { return c.ucPlayState == 0; }));
    EXPECT_EQ(KvdVox_PauseFilePlay(131), -1);
    ASSERT_EQ(KvdVox_RestartFilePlay(131), 0);
    ASSERT_EQ(KvdVox_QueryPlayInfo(131, &info), 1);
    EXPECT_EQ(info.nResult, 0);
    // The DSP ring of this board holds 128 words: its first fill took bytes 0
    // to 255, the fill of the restart begins at 256.
    ASSERT_TRUE(Until([&] { return DspRing(131, 2) == std::vector<uint8_t>{256 % 251, 257 % 251}; }));
    EXPECT_NE(c.ucPlayState, 0);
    ASSERT_EQ(KvdVox_PauseFilePlay(131), 0);
    ASSERT_EQ(KvdVox_StopPlay(131), 0);
    Posted end{};
    ASSERT_TRUE(target.WaitFor(KVD_EVT_BASE + KVD_EVT_PROC_PLAYEND, 131, &end));
    EXPECT_EQ(end.value, 5u);
    EXPECT_EQ(KvdVox_RestartFilePlay(131), -1);
}

// A play stopped with bytes left in its play ring: once the driver has
// answered the stop, the next play begins with its own bytes, and ends.
TEST_F(Voice, PlayAfterAStopBeginsWithItsOwnBytes)
{
    static uint8_t first[2000], second[100];
    std::memset(first, 0x11, sizeof first);
    std::memset(second, 0x22, sizeof second);
    ASSERT_EQ(KvdVox_MemPlayStart(133, 6, first, sizeof first, 0, -1), 0);
    const CHANNEL& c = Driver(133);
    ASSERT_TRUE(Until([&] { return c.ucPlayState >= 1 && c.ucPlayState <= 3; }));
    ASSERT_EQ(KvdVox_StopPlay(133), 0);
    ASSERT_TRUE(Until([&] { return c.ucPlayState == 0; }));
    kvkern::BoardMessages m;
    ASSERT_TRUE(kvkern::DrainBoardMessages(1, &m)); // the driver's answer to the stop served
    ASSERT_EQ(KvdVox_MemPlayStart(133, 6, second, sizeof second, 0, -1), 0);
    ASSERT_TRUE(Until(
        [&]
        {
            KVD_PLAY_INFO info{};
            return KvdVox_QueryPlayInfo(133, &info) == 1 && info.nResult == 1;
        }));
    EXPECT_EQ(DspRing(133, 4), (std::vector<uint8_t>{0x22, 0x22, 0x22, 0x22}));
}

// A play set to stop on digits ends at the first of them that the driver
// receives (result 2); another digit leaves it running.
TEST_F(Voice, StopDigitEndsThePlay)
{
    ASSERT_EQ(KvdVox_SetStopPlayCond(132, 1, 1, "5#"), 0);
    static uint8_t voice[1000];
    std::memset(voice, 0xD5, sizeof voice);
    const uint32_t capacity = kvkern::EnabledBoards()[1].queues.playCapacity;
    ASSERT_EQ(KvdVox_MemPlayStart(132, 6, voice, int(std::min<uint32_t>(capacity, sizeof voice)), 0, -1), 0);
    // The library has sent the end of the data: it sends no more.
    const CHANNEL& c = Driver(132);
    ASSERT_TRUE(Until([&] { return c.ucPlayState == 3; }));
    Inject(132, '3');
    ASSERT_TRUE(Until([] { return KvdVox_GetRcvDtmfLen(132) == 1; }));
    KVD_PLAY_INFO info{};
    ASSERT_EQ(KvdVox_QueryPlayInfo(132, &info), 1);
    EXPECT_EQ(info.nResult, 0);
    Inject(132, '5');
    Posted end{};
    ASSERT_TRUE(target.WaitFor(KVD_EVT_BASE + KVD_EVT_PROC_PLAYEND, 132, &end));
    EXPECT_EQ(end.value, 2u);
    EXPECT_EQ(c.ucPlayState, 0);
}

// A DTMF wait ends at one of its end characters (not kept), at its most
// digits, or at its time-out, and reports its digits; with the flag it
// begins with the digits received before it.
TEST_F(Voice, DtmfWaitEndsAsAsked)
{
    struct Row
    {
        int ch;
        const char* end;
        uint16_t most, timeout;
        int flag;
        const char *before, *digits;
        int state;
        const char* text;
    };
    const Row rows[] = {
        {140, "#", 3, 0, 0, "", "12#", 2, "12"},  {141, "#", 2, 0, 0, "", "789", 2, "78"},
        {142, "", 0, 50, 0, "", "", 1, ""},       {143, "*", 5, 0, 1, "4", "6*", 2, "46"},
        {144, "#", 0, 0, 0, "9", "1*#", 2, "1*"},
    };
    char text[KVD_WAITDTMF_SIZE];
    EXPECT_EQ(KvdVox_QueryWaitDtmf(140, text), -1);
    EXPECT_EQ(LastError(), "no DTMF wait was begun on channel 140");
    for (const Row& r : rows)
    {
        for (const char* d = r.before; *d; ++d)
            Inject(r.ch, *d);
        ASSERT_TRUE(Until([&] { return KvdVox_GetRcvDtmfLen(r.ch) == int(std::strlen(r.before)); }));
        ASSERT_EQ(KvdVox_BeginWaitDtmf(r.ch, r.end, r.most, r.timeout, r.flag), 0) << r.ch;
        if (r.timeout == 0)
        {
            EXPECT_EQ(KvdVox_QueryWaitDtmf(r.ch, text), 0) << r.ch; // waiting
        }
        for (const char* d = r.digits; *d; ++d)
            Inject(r.ch, *d);
        Posted end{};
        ASSERT_TRUE(target.WaitFor(KVD_EVT_BASE + KVD_EVT_WAITDTMF_END, uint32_t(r.ch), &end)) << r.ch;
        EXPECT_EQ(end.value, uint32_t(r.state)) << r.ch;
        EXPECT_EQ(KvdVox_QueryWaitDtmf(r.ch, text), r.state) << r.ch;
        EXPECT_STREQ(text, r.text) << r.ch;
    }
    EXPECT_EQ(KvdVox_BeginWaitDtmf(140, "", 0, 0, 0), -1);
}

// The settings reach the driver's channel records, as the commands they are
// sent as set them; the getters report what was set.
TEST_F(VoiceSettings, SettingsReachTheDriver)
{
    ASSERT_EQ(Enable(), 0);
    struct Row
    {
        const char* what;
        std::function<int()> call;
        int ch;
        std::function<bool(const CHANNEL&)> holds;
    };
    const Row rows[] = {
        {"sensitivity 4: 3 hits, the off count 2", [] { return KvdVox_SetRcvDTMFSens(120, 4); }, 120,
         [](const CHANNEL& c) { return c.DtmfRcv.ucDtmfMinHits == 3 && c.DtmfRcv.ucDtmfOffCount == 2; }},
        {"sensitivity 6: 1 hit, the off count 1", [] { return KvdVox_SetRcvDTMFSens(121, 6); }, 121,
         [](const CHANNEL& c) { return c.DtmfRcv.ucDtmfMinHits == 1 && c.DtmfRcv.ucDtmfOffCount == 1; }},
        {"sensitivity 2 on a DSP5502 channel: 5 hits", [] { return KvdVox_SetRcvDTMFSens(0, 2); }, 0,
         [](const CHANNEL& c) { return c.DtmfRcv.ucDtmfMinHits == 5 && c.DtmfRcv.ucDtmfOffCount == 2; }},
        {"record volume -7: gain 3", [] { return KvdVox_RecVolumeAdjust(122, -7); }, 122,
         [](const CHANNEL& c) { return (c.Rec.wGainWord & 0xFF) == 3 && c.Rec.wManualGain == 3; }},
        {"record volume +6: gain 64", [] { return KvdVox_RecVolumeAdjust(123, 6); }, 123,
         [](const CHANNEL& c) { return (c.Rec.wGainWord & 0xFF) == 64; }},
        {"two-way record at step 0: second gain 16", [] { return KvdVox_SetBidirRec(124, 1, 0); }, 124,
         [](const CHANNEL& c) { return c.Rec.wGainWord >> 8 == 16; }},
        {"record gain control on", [] { return KvdVox_SetAGCRecFlag(125, 1); }, 125,
         [](const CHANNEL& c) { return c.bRecAgc == 1; }},
        {"stop digits", [] { return KvdVox_SetStopPlayCond(126, 1, 1, "12#"); }, 126,
         [](const CHANNEL& c)
         { return c.Play.bStopOnDigit == 1 && std::strcmp(c.Play.szStopDigits, "12#") == 0; }},
        {"stop on voice: barge-in stop and energy detection",
         [] { return KvdVox_SetStopPlayCond(127, 5, 1, "9"); }, 127,
         [](const CHANNEL& c)
         { return c.Play.bStopOnBargeIn == 1 && c.dwEnergyUsers == 1 && c.Play.bStopOnDigit == 1; }},
        {"energy asked by its getter", [] { return KvdVox_GetTmEnergy(128) == -1 ? 0 : 1; }, 128,
         [](const CHANNEL& c) { return c.dwEnergyUsers == 1; }},
        {"tone analysis asked by its getter", [] { return KvdVox_GetPeakFreq(129) == -1 ? 0 : 1; }, 129,
         [](const CHANNEL& c) { return c.bTaReport == 1; }},
        {"line voltage ignored: out of the scan", [] { return KvdVox_SetIgnoreLineVoltage(241, 1); }, 241,
         [](const CHANNEL& c) { return c.bAdScanOff == 1; }},
    };
    for (const Row& r : rows)
    {
        ASSERT_EQ(r.call(), 0) << r.what << ": " << LastError();
        machine.run_ticks(2);
        EXPECT_TRUE(r.holds(Driver(r.ch))) << r.what;
    }
    // Asked once: a second getter call asks no more.
    EXPECT_EQ(KvdVox_QueryIsSound(128), -1);
    EXPECT_EQ(LastError(), "the driver has reported no energy of channel 128 yet");
    machine.run_ticks(2);
    EXPECT_EQ(Driver(128).dwEnergyUsers, 1u);
    // The stop conditions off.
    ASSERT_EQ(KvdVox_SetStopPlayCond(127, 7, 0, ""), 0);
    machine.run_ticks(2);
    EXPECT_EQ(Driver(127).Play.bStopOnBargeIn, 0u);
    EXPECT_EQ(Driver(127).Play.bStopOnDigit, 0u);

    EXPECT_EQ(KvdVox_GetRcvDTMFSens(120), 4);
    EXPECT_EQ(KvdVox_GetRcvDTMFSens(130), -1);
    EXPECT_EQ(KvdVox_GetAGCRecFlag(125), 1);
    EXPECT_EQ(KvdVox_GetAGCRecFlag(126), 0);
    int on = -1, step = -1;
    ASSERT_EQ(KvdVox_GetBidirRec(124, &on, &step), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(step, 0);
    int f1 = 0, v1 = 0, f2 = 0, v2 = 0;
    EXPECT_EQ(KvdVox_GetSendTonePara(130, &f1, &v1, &f2, &v2), -1);
    ASSERT_EQ(KvdVox_SetSendTonePara(130, 450, -10, 0, 0), 0);
    ASSERT_EQ(KvdVox_GetSendTonePara(130, &f1, &v1, &f2, &v2), 0);
    EXPECT_EQ(f1, 450);
    EXPECT_EQ(v1, -10);
    EXPECT_EQ(f2, 0);
    EXPECT_EQ(v2, 0);
    struct Bad
    {
        std::function<int()> call;
        const char* text;
    };
    const Bad bad[] = {
        {[] { return KvdVox_SetRcvDTMFSens(120, 7); }, "DTMF sensitivity 7 is not one (1 to 6)"},
        {[] { return KvdVox_RecVolumeAdjust(120, 7); }, "volume step 7 is not one (-7 to 6)"},
        {[] { return KvdVox_PlayVolumeAdjust(120, -7); }, "volume step -7 is not one (-6 to 6)"},
        {[] { return KvdVox_SetSendTonePara(120, 4001, 0, 0, 0); },
         "tone frequencies are 0 to 4000 Hz and volumes -60 to 0 dBm0"},
        {[] { return KvdVox_SetMinVocEnergy(120, -1); }, "the least voice energy is not negative"},
    };
    for (const Bad& b : bad)
    {
        EXPECT_EQ(b.call(), -1) << b.text;
        EXPECT_EQ(LastError(), b.text);
    }
}

// The tone analysis, asked of the driver by its getter, reports the peak
// frequency the DSP found, and the library tells the tones by the periods
// in which the analysed frequency (450 Hz) carries the line's level: busy
// tone (350 ms on and off), dial tone (on without a break), ringback (1 s
// on, 4 s off), voice and silence; the off period of a tone keeps it. The
// test plays the DSP's analysis, one result block a tick.
TEST_F(VoiceSettings, ToneAnalysisTellsTheTonesByTheirPeriods)
{
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(KvdVox_GetToneAnalyzeResult(120), -1);
    EXPECT_EQ(LastError(), "the driver has reported no tone analysis of channel 120 yet");
    machine.run_ticks(2);
    const CHANNEL& c = Driver(120);
    ASSERT_EQ(c.bTaReport, 1);
    EXPECT_EQ(c.bTaParaA, 0); // the peak is asked by its own getter
    EXPECT_EQ(KvdVox_GetPeakFreq(120), -1);
    machine.run_ticks(2);
    ASSERT_EQ(c.bTaParaA, 1);
    sim::dsp::Dsp& dsp = *boards.at(1)->host_port_dsps.at(c.ucDspSel);
    uint16_t status = 1;
    // One tick of the DSP: the level (shift 16, mantissa 100), the level of
    // the analysed frequency (in units of 65536), the peak and its level.
    auto tick = [&](char kind)
    {
        const bool tone = kind == 'T', loud = kind != 'S';
        const std::vector<uint16_t> block = {uint16_t(loud ? 16 : 0),
                                             uint16_t(loud ? 100 : 0),
                                             uint16_t(tone ? 60 : 0),
                                             0,
                                             0,
                                             0,
                                             uint16_t(tone   ? 450
                                                      : loud ? 1200
                                                             : 0),
                                             uint16_t(loud ? 60 : 0)};
        dsp.set_words(c.wLevelAddr[0], block);
        dsp.set_words(c.wLevelAddr[1], block);
        status = status == 1 ? 2 : 1; // a new status every tick
        dsp.set_word(c.wStatusAddr, status);
        machine.run_ticks(1);
    };
    struct Phase
    {
        const char* what;
        std::vector<std::pair<char, int>> periods; // T tone, V voice, S silence; ticks of 8 ms
        int result, peak;
    };
    const Phase phases[] = {
        {"busy tone", {{'T', 44}, {'S', 44}, {'T', 44}, {'S', 44}, {'T', 44}, {'S', 44}, {'T', 10}}, 2, 450},
        {"the busy tone's off period", {{'S', 30}}, 2, 0},
        {"dial tone", {{'T', 200}}, 1, 450},
        {"voice", {{'V', 20}}, 4, 1200},
        {"silence", {{'S', 20}}, 6, 0},
        {"ringback", {{'T', 125}, {'S', 500}, {'T', 125}, {'S', 500}, {'T', 10}}, 3, 450},
        {"the ringback's off period", {{'S', 400}}, 3, 0},
    };
    for (const Phase& p : phases)
    {
        for (const auto& [kind, ticks] : p.periods)
            for (int t = 0; t < ticks; ++t)
                tick(kind);
        kvkern::BoardMessages m;
        ASSERT_TRUE(kvkern::DrainBoardMessages(1, &m)); // the library serves what the driver posted
        EXPECT_EQ(KvdVox_GetToneAnalyzeResult(120), p.result) << p.what;
        EXPECT_EQ(KvdVox_GetPeakFreq(120), p.peak) << p.what;
    }
}

// The play volume scales the G.711 bytes the library puts into the play
// ring by 2 dB a step (+6: 12 dB, -6: -12 dB; the loudest code stays the
// loudest); ADPCM is put in as it is.
TEST_F(VoiceSettings, PlayVolumeScalesTheBytesPlayed)
{
    ASSERT_EQ(Enable(), 0);
    struct Row
    {
        int ch, step, format;
        std::vector<uint8_t> in, out;
    };
    const Row rows[] = {
        {150, 6, 6, {0xE5, 0x65, 0xD5, 0x80, 0xAA}, {0x85, 0x05, 0xD7, 0xA0, 0xAA}},
        {151, -6, 6, {0xE5, 0x65, 0xD5, 0x80, 0xAA}, {0xC5, 0x45, 0xD5, 0xE0, 0x8A}},
        {152, 6, 7, {0x9F, 0x1F, 0xFF, 0x80, 0x00}, {0x80, 0x00, 0xFF, 0x80, 0x00}},
        {153, -6, 7, {0x9F, 0x1F, 0xFF, 0x80, 0x00}, {0xBE, 0x3E, 0xFF, 0x9F, 0x1F}},
        {154, 6, 17, {0x12, 0x34}, {0x12, 0x34}},
    };
    for (const Row& r : rows)
    {
        ASSERT_EQ(KvdVox_PlayVolumeAdjust(r.ch, r.step), 0);
        ASSERT_EQ(KvdVox_MemPlayStart(r.ch, r.format, r.in.data(), int(r.in.size()), 0, -1), 0);
        // No tick has run: the ring holds what the library put in.
        const kvkern::EnabledBoard board = kvkern::EnabledBoards()[1];
        std::vector<uint8_t> got(r.out.size());
        uint32_t moved = 0;
        ASSERT_EQ(KvRing_Read(board.queues.play[r.ch - 120], board.queues.playCapacity, got.data(),
                              uint32_t(got.size()), &moved),
                  KVRING_OK);
        EXPECT_EQ(moved, r.out.size()) << r.ch;
        EXPECT_EQ(got, r.out) << r.ch;
    }
}

using VoiceWithFirmware = kvkern_machine_test::WithFirmware<Voice>;

// The energy the driver measures on a channel of a DSP running its firmware
// reaches the library once asked; the line is voice or silence by the least
// voice energy set.
TEST_F(VoiceWithFirmware, EnergyOfTheLineReachesTheLibrary)
{
    EXPECT_EQ(KvdVox_GetTmEnergy(160), -1);
    EXPECT_EQ(LastError(), "the driver has reported no energy of channel 160 yet");
    ASSERT_TRUE(Until([] { return KvdVox_GetTmEnergy(160) >= 0; }));
    ASSERT_EQ(KvdVox_SetMinVocEnergy(160, INT_MAX), 0);
    ASSERT_TRUE(Until([] { return KvdVox_QueryIsSound(160) == 0; }));
    EXPECT_GE(KvdVox_GetNoSoundTime(160), 0);
    ASSERT_EQ(KvdVox_SetMinVocEnergy(160, 0), 0);
    ASSERT_TRUE(Until([] { return KvdVox_QueryIsSound(160) == 1; }));
    EXPECT_EQ(KvdVox_GetNoSoundTime(160), 0);
}

// Cardbench's poll asks every channel's energy and tone analysis: the
// driver then reports them for every channel at every tick, and a play
// still ends, its messages not lost among those reports. (The peak
// frequency, the DSP's costliest analysis, is left out: with it on every
// channel the simulated DSPs fall far behind the clock.)
TEST_F(VoiceWithFirmware, PollOfEveryChannelLeavesPlaysEnding)
{
    const int channels = KvdSys_GetMaxCh();
    ASSERT_EQ(channels, 752);
    for (int round = 0; round < 3; ++round)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            KvdVox_GetTmEnergy(ch);
            KvdVox_GetToneAnalyzeResult(ch);
            KvdVox_QueryIsSound(ch);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(Until([] { return KvdVox_GetTmEnergy(751) >= 0 && KvdVox_GetToneAnalyzeResult(239) >= 0; }));
    static uint8_t voice[1600];
    KVD_PLAY_INFO info{};
    ASSERT_NO_FATAL_FAILURE(PlayOut(voice, sizeof voice, &info));
    EXPECT_EQ(info.nPlayed, 1600);
}

// The library's tones sent on one end of the default machine's span cable
// (channel 120, span 0 of the host-port board) are told by the tone
// analysis of the other end (channel 180, span 2): the dial tone by its
// 450 Hz without a break, at its peak frequency, the busy tone by its
// periods; without a tone the line is silent.
TEST_F(VoiceWithFirmware, TonesSentAreToldAtTheFarEnd)
{
    struct Row
    {
        int type;
        const char* what;
        int result;
    };
    const Row rows[] = {{0, "dial tone", 1}, {1, "busy tone", 2}};
    EXPECT_EQ(KvdVox_GetPeakFreq(180), -1); // asks the analysis and the peak
    for (const Row& r : rows)
    {
        ASSERT_EQ(KvdVox_StartSendTone(120, r.type, 0, 0), 0) << r.what;
        EXPECT_TRUE(Until([] { return KvdVox_QueryIsSound(180) == 1; })) << r.what;
        EXPECT_TRUE(Until([&] { return KvdVox_GetToneAnalyzeResult(180) == r.result; })) << r.what;
        if (r.result == 1)
        {
            EXPECT_EQ(KvdVox_GetPeakFreq(180), 450);
        }
        ASSERT_EQ(KvdVox_StopSendTone(120), 0);
        EXPECT_TRUE(Until([] { return KvdVox_GetToneAnalyzeResult(180) == 6; })) << r.what;
    }
}

} // namespace
