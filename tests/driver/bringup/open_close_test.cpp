// Opening and closing the boards of the 9030, 9050 and 9052 bridges through
// their device, from a user process, on simulated boards: the reply and the
// caller's views of the shared blocks, the tick, the refusals, the owner's
// close and cleanup, the unwind of every failed allocation and mapping, and
// the echo-canceller coefficients kept across a close.
#include "open_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using kvtest::CfgFamily;
using open_test::kSerial;
using open_test::kSlot;
using open_test::Open;

struct OpenCase
{
    const char* name;
    uint16_t code;
    uint8_t usage;
    CfgFamily family;
    uint8_t certificate; // the identity byte as the board shows it
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenFamilies : public Open, public ::testing::WithParamInterface<OpenCase>
{
  protected:
    kernel::UserHandle BootAndHandle()
    {
        const OpenCase& c = GetParam();
        Boot(c.code);
        kernel::UserHandle h = OpenHandle(app);
        if (c.usage != 0)
            SetUsageMode(h, c.usage);
        return h;
    }
};

TEST_P(OpenFamilies, ComesUpTicksAndGoesDownAgain)
{
    const OpenCase& c = GetParam();
    kernel::UserHandle h = BootAndHandle();
    kvtest::CfgRecord rec = kvtest::MakeCfg(c.family);
    std::memset(reply, 0xAB, sizeof reply);
    ULONG_PTR got = 0;
    ASSERT_EQ(InitBoard(h, rec, 59, &got), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(got, 59u);

    PDEVICE_EXTENSION pdx = Ext();
    ASSERT_NE(pdx->pBoard, nullptr);
    EXPECT_EQ(pdx->bOpened, 1);
    EXPECT_EQ(pdx->bService, 1);

    // The reply: slot, the views of the queues and voice rings in the
    // caller's process, bytes 36 to 51 zero, identity, code and type map.
    uint32_t slot = 0;
    std::memcpy(&slot, reply, 4);
    EXPECT_EQ(slot, kSlot);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        for (size_t off : {4u, 12u, 20u, 28u})
        {
            auto m = kernel::find_user_mapping(reinterpret_cast<void*>(ReplyQ(off)));
            ASSERT_TRUE(m.has_value()) << "reply offset " << off;
            EXPECT_EQ(m->process_id, app.id) << "reply offset " << off;
        }
    }
    EXPECT_GT(ReplyQ(12), ReplyQ(4)) << "the library's queue follows the driver's";
    EXPECT_GT(ReplyQ(28), ReplyQ(20)) << "the record rings follow the play rings";
    for (size_t i = 36; i < 52; ++i)
        EXPECT_EQ(reply[i], 0) << "byte " << i;
    uint16_t mode = 0;
    std::memcpy(&mode, reply + 53, 2);
    EXPECT_EQ(mode, c.code);

    // The firmware: the board's DSPs run this system's images.
    size_t running = 0;
    auto count = [&running](const auto& dsps)
    {
        for (const auto& d : dsps)
            running += d && d->running() && !d->program().image.empty();
    };
    count(board->host_port_dsps);
    count(board->dsp5502s);
    EXPECT_GT(running, 0u) << "no DSP runs an image";

    // The tick runs, counted from the open.
    for (int t = 0; t < 10; ++t)
        machine.run_ticks(1);
    EXPECT_EQ(pdx->dwIntCount, 10u);
    // Each tick ran the service core, whose last message is SYS_TICK with
    // the count (the recorders 400 to 402 have a tick of their own).
    if (c.code != 400)
    {
        EXPECT_EQ(TickCounts(pdx), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }

    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectNothingLeft("after the close");
    // The tick goes on being acknowledged without a board.
    machine.run_ticks(3);

    // And it opens again.
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectNothingLeft("after the second close");
}

TEST_P(OpenFamilies, SecondOpenIsRefusedAndLeavesTheBoardAsItWas)
{
    kernel::UserHandle h = BootAndHandle();
    kvtest::CfgRecord rec = kvtest::MakeCfg(GetParam().family);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PBOARD before = Ext()->pBoard;
    EXPECT_EQ(InitBoard(h, rec), NTSTATUS(0xC000000D));
    EXPECT_EQ(LastError(), "fatalerror:DevicehasOpened!\n");
    EXPECT_EQ(Ext()->pBoard, before);
    EXPECT_EQ(Ext()->bService, 1);
}

TEST_P(OpenFamilies, OnlyTheOwnerClosesAndItsCleanupDoesToo)
{
    kernel::UserHandle h = BootAndHandle();
    kvtest::CfgRecord rec = kvtest::MakeCfg(GetParam().family);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();

    kernel::UserHandle other = OpenHandle(app);
    EXPECT_EQ(CloseBoard(other), NTSTATUS(0xC000000D));
    EXPECT_NE(Ext()->pBoard, nullptr);
    EXPECT_EQ(Ext()->bService, 1);

    // The owner's handle goes: its cleanup closes the board.
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        EXPECT_EQ(kernel::user_close(h), STATUS_SUCCESS);
    }
    handles.erase(handles.begin());
    ExpectNothingLeft("after the owner's cleanup");
}

TEST_P(OpenFamilies, TheOwnerEndingClosesTheBoard)
{
    kernel::Process owner = kernel::make_process("owner");
    const OpenCase& c = GetParam();
    Boot(c.code);
    kernel::UserHandle h = OpenHandle(owner);
    if (c.usage != 0)
    {
        uint8_t in[2] = {c.usage, 0};
        ASSERT_EQ(Ioctl(h, IOCTL_HwSetUsageMode, in, 2, nullptr, 0, nullptr, &owner), STATUS_SUCCESS);
    }
    kvtest::CfgRecord rec = kvtest::MakeCfg(c.family);
    ASSERT_EQ(Ioctl(h, IOCTL_HwInitBoard, rec.data(), rec.size(), reply, 59, nullptr, &owner), STATUS_SUCCESS)
        << LastError();
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::end_process(owner);
    }
    handles.clear();
    ExpectNothingLeft("after the owner ended");
}

// Every allocation and every mapping of the bring-up, failed in turn: the
// open fails with a text, leaves nothing, and the next open succeeds.
TEST_P(OpenFamilies, EachFailedAllocationOrMappingUnwindsEverything)
{
    kernel::UserHandle h = BootAndHandle();
    kvtest::CfgRecord rec = kvtest::MakeCfg(GetParam().family);
    SweepFailures(h, rec, [this](const std::string& what) { ExpectNothingLeft(what); });
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
}

INSTANTIATE_TEST_SUITE_P(Boards905x, OpenFamilies,
                         ::testing::Values(OpenCase{"Digital16", 16, 0, CfgFamily::HpiDigital, 0},
                                           OpenCase{"Digital16UsageMode1", 16, 1, CfgFamily::UsageMode1, 0},
                                           OpenCase{"E1x16_279", 279, 0, CfgFamily::E1x16, 0},
                                           OpenCase{"Shv282", 282, 0, CfgFamily::Shv, 0},
                                           OpenCase{"Board284", 284, 0, CfgFamily::Board284, 0},
                                           OpenCase{"Recorder293", 293, 0, CfgFamily::Recorder, 0},
                                           OpenCase{"Recorder400", 400, 0, CfgFamily::Recorder, 0},
                                           OpenCase{"Vesxtk320", 320, 0, CfgFamily::Vesxtk, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Open, ReplyBufferBelow59BytesIsRefusedBeforeAnything)
{
    Boot(16);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeCfg(CfgFamily::HpiDigital);
    ULONG_PTR got = 1;
    EXPECT_EQ(InitBoard(h, rec, 58, &got), NTSTATUS(0xC000000D));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(LastError(), "");
    ExpectNothingLeft("after the refusal");
}

TEST_F(Open, DigitalRecordOneByteShortIsTooSmall)
{
    Boot(16);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeCfg(CfgFamily::HpiDigital);
    ASSERT_EQ(rec.size(), 1807u);
    kvtest::CfgRecord shorter = rec;
    shorter.bytes.resize(1806);
    EXPECT_EQ(InitBoard(h, shorter), NTSTATUS(0xC000000D));
    EXPECT_EQ(LastError(), "fatalerror@HwInitBoard()inputparameteristoosmall!\n");
    ExpectNothingLeft("after the short record");
    EXPECT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
}

TEST_F(Open, FaxChannelsAreTheLastChannels)
{
    Boot(273);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(60, 2);
    rec.b()->nMaxFaxChNum = 8;
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PBOARD pB = Ext()->pBoard;
    for (unsigned i = 0; i < 60; ++i)
        EXPECT_EQ(pB->pBCh[i].ucChType == 11, i >= 52) << "channel " << i;
}

TEST_F(Open, Board284ServesAll32ChannelsWhateverTheRecordCounts)
{
    Boot(284);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::Make284Cfg(8);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(Ext()->pBoard->wMaxBCh, 32);
    machine.run_ticks(4);
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectNothingLeft("after the close");
}

TEST_F(Open, ClosingABoardNeverOpenedChangesNothing)
{
    Boot(16);
    kernel::UserHandle h = OpenHandle(app);
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectNothingLeft("after the close");
}

// The VESXTK board keeps its echo-canceller coefficients in a file named
// by its code in hexadecimal and its serial number: written from the DSPs'
// coefficient blocks at close, loaded at the next open.
TEST_F(Open, CoefficientsAreSavedAtCloseAndLoadedAtTheNextOpen)
{
    Boot(320);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeCfg(CfgFamily::Vesxtk);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PBOARD pB = Ext()->pBoard;
    ASSERT_EQ(pB->ucAdjustParamLenOfChl, 64);
    ASSERT_EQ(pB->usMaxChlOnBoard, 16);
    // Each channel's block at 0x22C0 + 0x80 x its function block on its DSP.
    std::vector<uint16_t> expected(16 * 64);
    for (unsigned i = 0; i < 16; ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        // The board decodes selects 5 and up three slots lower.
        const unsigned slot = pCh->ucDspSel < 5 ? pCh->ucDspSel : pCh->ucDspSel - 3u;
        ASSERT_LT(slot, board->host_port_dsps.size()) << "channel " << i;
        ASSERT_NE(board->host_port_dsps[slot], nullptr) << "channel " << i;
        for (unsigned w = 0; w < 64; ++w)
        {
            expected[i * 64 + w] = uint16_t(0x1000 * (i % 8) + i * 64 + w);
            board->host_port_dsps[slot]->set_word(0x22C0 + 0x80 * pCh->wDspChFuncBlockId + w,
                                                  expected[i * 64 + w]);
        }
    }
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);

    std::ifstream f(root / "system32" / "drivers" / "aecoef140123456.dat", std::ios::binary);
    ASSERT_TRUE(f.good());
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 2048u);
    for (unsigned i = 0; i < 16 * 64; ++i)
        ASSERT_EQ(uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8), expected[i])
            << "word " << i;

    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    pB = Ext()->pBoard;
    for (unsigned i = 0; i < 16 * 64; ++i)
        ASSERT_EQ(pB->pAdjustParam[i], expected[i]) << "word " << i;
}

} // namespace
