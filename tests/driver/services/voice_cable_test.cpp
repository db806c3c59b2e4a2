// Voice across a span cable between two host-port boards, both brought up
// through their devices with their firmware running: what the driver plays
// on a channel of one board is what the same channel of the other board
// records, and a DTMF digit that the driver sends as a tone on one board is
// reported by the other board's driver as a digit; a far end that starts to
// speak during a prompt is a barge-in that stops the prompt; a caller-ID
// burst that one board plays is posted by the other as the caller ID; a
// digit played or recorded as ADPCM is the digit; a user tone that one
// board sends is what the other's tone analysis reports; the record gain
// scales what the far channel records.
#include "core/Board.h"
#include "core/DevExt.h"
#include "core/Fifo.h"
#include "frame/Driver.h"
#include "heard_keys.h"
#include "fwimage/fwimage.h"
#include "kernel/kernel.h"
#include "kvdllcmd.h"
#include "kvioctl.h"
#include "kvsysmsg.h"
#include "kvtest/cfg_builder.h"
#include "sim/boards.h"
#include "sim/driver_host.h"
#include "sim/tdm_fabric.h"
#include "sim/voice_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

struct Message
{
    uint8_t code;
    uint16_t para;
    Bytes data;
};

// Two boards of code 16, serials 1 and 2 in slots 1 and 2, span 0 of one
// cabled to span 0 of the other, each brought up with 30 channels on one
// E1 span.
class VoiceCable : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("kv-voice-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "system32" / "drivers");
        fwimage::write_programs(root);
        for (unsigned i = 0; i < 2; ++i)
        {
            sim::SlotDescription s;
            s.slot = i + 1;
            s.board = 16;
            s.serial = i + 1;
            boards[i] = sim::boards::plug_board(machine, s);
        }
        fabric = std::make_unique<sim::tdm::Fabric>(
            machine, std::vector<sim::boards::Board*>{boards[0].get(), boards[1].get()});
        fabric->join_cable(*boards[0], 0, *boards[1], 0);
        kernel::set_system_root(root.string(), machine.kernel());
        host = std::make_unique<sim::DriverHost>(machine);
        ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
        for (unsigned i = 0; i < 2; ++i)
        {
            kernel::Kernel::Scope scope(machine.kernel());
            kernel::ProcessScope ps(app);
            const std::string name = "\\\\.\\KVdev-" + std::to_string(i);
            ASSERT_EQ(kernel::user_open(name.c_str(), 0xC0000000, 3, 3, &handles[i]), STATUS_SUCCESS);
            kvtest::CfgRecord rec = kvtest::MakeBCfg(30, 1);
            // Barge-in detection on every channel: three hits above level 12
            // (1040000), no minimum level.
            uint8_t* entry = rec.b()->ChCfg.b;
            entry[CCH_BI_ENABLE] = 1;
            rec.put16(offsetof(B_CFG, ChCfg) + CCH_TA_WORD5, 3 * 16);
            rec.put16(offsetof(B_CFG, ChCfg) + CCH_TA_WORD6, 12);
            rec.put32(offsetof(B_CFG, ChCfg) + CCH_CH_OPTION, 0);
            uint8_t reply[59] = {};
            ULONG_PTR n = 0;
            ASSERT_EQ(kernel::user_device_io_control(handles[i], IOCTL_HwInitBoard, rec.data(), rec.size(),
                                                     reply, sizeof reply, &n),
                      STATUS_SUCCESS);
        }
    }
    void TearDown() override
    {
        if (host)
        {
            kernel::Kernel::Scope scope(machine.kernel());
            kernel::ProcessScope ps(app);
            for (kernel::UserHandle h : handles)
                if (h)
                    kernel::user_close(h);
            host->unload();
        }
        fabric.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // The board of serial 1 (0) or 2 (1).
    PBOARD Board(unsigned i)
    {
        for (const auto& d : host->devices())
        {
            if (d.function == boards[i]->function)
                return static_cast<PDEVICE_EXTENSION>(d.pdo->AttachedDevice->DeviceExtension)->pBoard;
        }
        ADD_FAILURE() << "no board " << i;
        return nullptr;
    }
    PCHANNEL Ch(unsigned i, unsigned n) { return &Board(i)->pBCh[n]; }

    // Bytes into the play FIFO of channel ch of board i.
    void Queue(unsigned i, unsigned ch, const Bytes& data)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        ASSERT_EQ(FIFO_Append(Ch(i, ch)->Play.pQ, ULONG(data.size()), data.data()), 1u);
    }

    // A command item in the board's command queue, handled at its next tick.
    void Send(unsigned i, uint8_t cmd, uint16_t ch, const Bytes& payload = {})
    {
        kernel::Kernel::Scope scope(machine.kernel());
        Bytes item(FIFO_ITEM_HEAD_SIZE + payload.size());
        auto* p = reinterpret_cast<PFIFO_ITEM>(item.data());
        p->Head.ucCmd = cmd;
        p->Head.wPara = ch;
        p->Head.wLen = uint16_t(payload.size());
        std::copy(payload.begin(), payload.end(), item.begin() + FIFO_ITEM_HEAD_SIZE);
        ASSERT_NE(FIFO_AppendMsg(Board(i)->pQ_DllToSys, ULONG(item.size()), p), 0u);
    }

    // What the record FIFO of channel ch of board i holds, read out onto the
    // end of into as the library does.
    void Drain(unsigned i, unsigned ch, Bytes& into)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        PFIFO_CTRL q = Ch(i, ch)->Rec.pQ;
        const size_t at = into.size();
        into.resize(at + FIFO_QueryBytes(q));
        into.resize(at + FIFO_Read(q, into.data() + at, ULONG(into.size() - at)));
    }

    // The messages of channel ch posted by board i since the last call, but
    // the ticks.
    std::vector<Message> Posted(unsigned i, uint16_t ch)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        std::vector<Message> out;
        PFIFO_CTRL q = Board(i)->pQ_SysToDll;
        while (PFIFO_ITEM it = FIFO_PeekMsg(q))
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(it) + FIFO_ITEM_HEAD_SIZE;
            if (it->Head.ucCmd != SYS_TICK && it->Head.wPara == ch)
                out.push_back(Message{it->Head.ucCmd, it->Head.wPara, Bytes(bytes, bytes + it->Head.wLen)});
            FIFO_RemoveMsg(q);
        }
        return out;
    }

    std::filesystem::path root;
    sim::Machine machine;
    std::array<std::unique_ptr<sim::boards::Board>, 2> boards;
    std::unique_ptr<sim::tdm::Fabric> fabric;
    std::unique_ptr<sim::DriverHost> host;
    kernel::Process app = kernel::make_process("app");
    std::array<kernel::UserHandle, 2> handles{};
};

TEST_F(VoiceCable, WhatOneBoardPlaysOnAChannelTheOtherRecordsOnIt)
{
    Bytes data(700); // the play FIFO holds 800 bytes
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0x21 + 7 * i);
    Bytes recorded;
    // One tick, the record FIFO (480 bytes) drained as the library does.
    const auto tick = [&]
    {
        machine.run_ticks(1);
        Drain(1, 1, recorded);
    };
    Send(1, DLLCMD_StartRecord, 1, {6});
    for (int i = 0; i < 4; ++i)
        tick();
    Queue(0, 1, data);
    Send(0, DLLCMD_STARTPLAY, 1, {6});
    Send(0, E_DLLCMD_PLAYDATAEND, 1, {1});
    unsigned ticks = 0;
    bool ended = false;
    while (!ended && ticks++ < 80)
    {
        tick();
        for (const Message& m : Posted(0, 1))
            ended = ended || m.code == SYS_PLAY_END;
    }
    ASSERT_TRUE(ended) << "the play ended";
    for (int i = 0; i < 4; ++i)
        tick();
    const auto at = std::search(recorded.begin(), recorded.end(), data.begin(), data.end());
    ASSERT_NE(at, recorded.end()) << "the far channel recorded the played bytes in order (" << recorded.size()
                                  << " bytes recorded)";
    EXPECT_TRUE(std::all_of(recorded.begin(), at, [](uint8_t b) { return b == 0xFF; })) << "idle before";
    EXPECT_EQ(*(at + long(data.size())), 0xD5) << "then the A-law silence pad";
}

TEST_F(VoiceCable, ADigitSentAsAToneOnOneBoardIsReportedByTheOther)
{
    Send(1, DLLCMD_ENABLE_RCVDTMF, 5);
    Send(0, E_DLLCMD_SetSendToneTime, 5, {100, 0, 100, 0});
    Send(0, E_DLLCMD_SendTone, 5, {5}); // the key 5: 770 and 1336 Hz
    machine.run_ticks(40);
    std::vector<std::pair<uint8_t, Bytes>> got;
    for (const Message& m : Posted(1, 5))
        if (m.code == SYS_DTMF_TONEON || m.code == SYS_DTMF_TONEOFF || m.code == SYS_DTMF_DIGIT)
            got.emplace_back(m.code, m.data);
    const std::vector<std::pair<uint8_t, Bytes>> digit = {
        {SYS_DTMF_TONEON, {'5'}}, {SYS_DTMF_TONEOFF, {'5'}}, {SYS_DTMF_DIGIT, {'5'}}};
    EXPECT_EQ(got, digit);
    bool ended = false;
    for (const Message& m : Posted(0, 5))
        ended = ended || m.code == SYS_SENDTONE_END;
    EXPECT_TRUE(ended) << "the sender's tone ended";
}

TEST_F(VoiceCable, AFarEndThatSpeaksDuringAPromptIsABargeInThatStopsThePrompt)
{
    Send(1, DLLCMD_ENABLE_RCVDTMF, 3);
    Send(1, E_DLLCMD_SetPlayStopOnBargeIn, 3, {1});
    Queue(1, 3, Bytes(700, 0xD5)); // a prompt of A-law silence, not ended
    Send(1, DLLCMD_STARTPLAY, 3, {6});
    machine.run_ticks(10);
    Bytes loud(640);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = i % 2 ? 0x2A : 0xAA; // full scale, -32256 and +32256
    Queue(0, 3, loud);
    Send(0, DLLCMD_STARTPLAY, 3, {6});
    Send(0, E_DLLCMD_PLAYDATAEND, 3, {1});
    machine.run_ticks(40);
    std::vector<std::pair<uint8_t, Bytes>> got;
    for (const Message& m : Posted(1, 3))
        if (m.code == SYS_BARGEIN || m.code == SYS_PLAY_STOPBYBARGEIN)
            got.emplace_back(m.code, m.data);
    const std::vector<std::pair<uint8_t, Bytes>> expected = {
        {SYS_BARGEIN, {1}}, {SYS_PLAY_STOPBYBARGEIN, {}}, {SYS_BARGEIN, {0}}};
    EXPECT_EQ(got, expected);
}

TEST_F(VoiceCable, ACallerIdBurstPlayedByOneBoardIsPostedAsTheCallerIdByTheOther)
{
    // A call setup message: date and time 12191030, number 5551234, and its
    // checksum.
    const Bytes cid = {0x80, 0x13, 0x01, 0x08, '1', '2', '1', '9', '1', '0', '3',
                       '0',  0x02, 0x07, '5',  '5', '5', '1', '2', '3', '4', 0x61};
    const Bytes burst = sim::dsp::fsk_burst(cid, 120);
    Send(1, E_DLLCMD_StartRcvCallerId, 7);
    machine.run_ticks(4);
    size_t queued = 0;
    // What fits of the burst into the play FIFO.
    const auto feed = [&]
    {
        kernel::Kernel::Scope scope(machine.kernel());
        PFIFO_CTRL q = Ch(0, 7)->Play.pQ;
        const size_t n = std::min<size_t>(FIFO_QueryFreeBytes(q), burst.size() - queued);
        if (n > 0 && FIFO_Append(q, ULONG(n), burst.data() + queued) == 1)
            queued += n;
    };
    feed();
    Send(0, DLLCMD_STARTPLAY, 7, {6});
    for (unsigned t = 0; queued < burst.size() && t < 80; ++t)
    {
        machine.run_ticks(1);
        feed();
    }
    ASSERT_EQ(queued, burst.size());
    Send(0, E_DLLCMD_PLAYDATAEND, 7, {1});
    std::vector<Message> got;
    for (unsigned t = 0; t < 160 && got.empty(); ++t)
    {
        machine.run_ticks(1);
        for (const Message& m : Posted(1, 7))
            if (m.code == SYS_FSK_CALLERID || m.code == SYS_FSK_RCVDATA || m.code == SYS_FSK_RCVEND)
                got.push_back(m);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, SYS_FSK_CALLERID);
    EXPECT_EQ(got[0].data, cid);
}

TEST_F(VoiceCable, ADigitPlayedAsAdpcmOnOneBoardIsReportedByTheOther)
{
    Bytes tone(800); // 100 ms of the key 7: 852 and 1209 Hz
    sim::dsp::DualTone(852, 1209, -10).generate(tone);
    Bytes adpcm(tone.size() / 2);
    sim::dsp::Adpcm().encode(tone, adpcm);
    Send(1, DLLCMD_ENABLE_RCVDTMF, 9);
    Queue(0, 9, adpcm);
    Send(0, DLLCMD_STARTPLAY, 9, {17});
    Send(0, E_DLLCMD_PLAYDATAEND, 9, {1});
    machine.run_ticks(40);
    Bytes digits;
    for (const Message& m : Posted(1, 9))
        if (m.code == SYS_DTMF_DIGIT)
            digits.insert(digits.end(), m.data.begin(), m.data.end());
    EXPECT_EQ(digits, Bytes{'7'});
}

TEST_F(VoiceCable, ADigitRecordedAsAdpcmDecodesToTheDigit)
{
    Send(1, DLLCMD_StartRecord, 11, {17});
    machine.run_ticks(4);
    Send(0, E_DLLCMD_SetSendToneTime, 11, {100, 0, 100, 0});
    Send(0, E_DLLCMD_SendTone, 11, {3}); // 697 and 1477 Hz
    Bytes recorded;
    for (int t = 0; t < 40; ++t)
    {
        machine.run_ticks(1);
        Drain(1, 11, recorded);
    }
    ASSERT_GE(recorded.size(), 512u) << "whole units of 256 bytes";
    EXPECT_EQ(recorded.size() % 256, 0u);
    EXPECT_EQ(heard::AdpcmKeys(recorded), "3");
}

// Little-endian bytes of u16 or u32 values.
Bytes Le(std::initializer_list<uint32_t> values, unsigned width)
{
    Bytes out;
    for (uint32_t v : values)
        for (unsigned b = 0; b < width; ++b)
            out.push_back(uint8_t(v >> (8 * b)));
    return out;
}

// A cadenced user tone of 950 Hz (index 2) at -8 dBm0 and 450 Hz (index 1)
// at -14 dBm0, 12 ticks on and 12 off, sent by board 0 on channel 13; board
// 1's tone analysis of channel 13 measures 950 and 450 Hz and the peak
// frequency, and reports them with every tick: the tone's ticks show 950 Hz
// at about 631 (a mean square of 41.4 million in units of 65536) as the
// peak and 450 Hz at a quarter of it; the pauses show neither (the 32 ms
// the analysis looks back over blur the ticks where the tone starts and
// ends).
TEST_F(VoiceCable, AUserToneSentByOneBoardIsWhatTheOthersToneAnalysisReports)
{
    Send(1, E_DLLCMD_SetTAParamB, 13, Le({950, 450, 0, 0, 0, 0}, 2));
    Send(1, E_DLLCMD_SetTAParamA, 13, Le({0x10}, 2));
    Send(1, E_DLLCMD_EnableTAReport, 13);
    Send(0, E_DLLCMD_StartUserTone, 13, Le({2, 8, 1, 14, 12, 12}, 4));
    machine.run_ticks(60);
    Send(0, E_DLLCMD_StopUserTone, 13);
    machine.run_ticks(4);
    unsigned reports = 0, toned = 0, quiet = 0;
    const auto near = [](uint16_t v, uint16_t lo, uint16_t hi) { return v >= lo && v <= hi; };
    for (const Message& m : Posted(1, 13))
    {
        if (m.code != SYS_TA_PARA)
            continue;
        ++reports;
        ASSERT_EQ(m.data.size(), 16u);
        uint16_t w[8];
        std::memcpy(w, m.data.data(), sizeof w);
        if (w[6] == 950 && near(w[7], 580, 680) && near(w[2], 580, 680) && near(w[3], 130, 190) && w[4] == 0)
            ++toned;
        else if (w[6] == 0 && w[2] == 0 && w[3] == 0)
            ++quiet;
    }
    EXPECT_GE(reports, 60u) << "one report a tick";
    EXPECT_GE(toned, 20u) << "most of the 36 ticks of tone";
    EXPECT_GE(quiet, 15u) << "most of the 24 ticks of pause and the ticks after the stop";
}

// Board 0 plays A-law 40 and -32256 in turn on channel 15; board 1 records
// channel 15 with the record gain 8 (a half): 20 and -16128, A-law 0xD4 and
// 0x3A.
TEST_F(VoiceCable, TheRecordGainHalvesWhatTheFarChannelRecords)
{
    Send(1, E_DLLCMD_SetRecordGain, 15, {8});
    Send(1, DLLCMD_StartRecord, 15, {6});
    Bytes recorded;
    for (int i = 0; i < 4; ++i)
    {
        machine.run_ticks(1);
        Drain(1, 15, recorded);
    }
    Bytes data(640);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i % 2 ? 0x2A : 0xD7;
    Queue(0, 15, data);
    Send(0, DLLCMD_STARTPLAY, 15, {6});
    Send(0, E_DLLCMD_PLAYDATAEND, 15, {1});
    for (int i = 0; i < 40; ++i)
    {
        machine.run_ticks(1);
        Drain(1, 15, recorded);
    }
    Bytes halved(data.size());
    for (size_t i = 0; i < halved.size(); ++i)
        halved[i] = i % 2 ? 0x3A : 0xD4;
    EXPECT_NE(std::search(recorded.begin(), recorded.end(), halved.begin(), halved.end()), recorded.end())
        << recorded.size() << " bytes recorded";
}

} // namespace
