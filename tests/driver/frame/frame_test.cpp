// The device frame and the board-information controls, on simulated boards
// of every bridge family, driven from a user process.
#include "frame/Driver.h"
#include "frame/IoCtl.h"
#include "kernel/kernel.h"
#include "kvtest/error_text.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using sim::boards::Board;

sim::SlotDescription Slot(unsigned slot, uint16_t code, uint32_t serial,
                          std::vector<std::string> options = {})
{
    sim::SlotDescription s;
    s.slot = slot;
    s.board = code;
    s.serial = serial;
    s.options = std::move(options);
    return s;
}

class Frame : public ::testing::Test
{
  protected:
    void Boot(const std::vector<sim::SlotDescription>& slots)
    {
        for (const auto& s : slots)
            boards.push_back(sim::boards::plug_board(machine, s));
        host = std::make_unique<sim::DriverHost>(machine);
        ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
        for (const auto& d : host->devices())
            ASSERT_EQ(d.start_status, STATUS_SUCCESS);
    }

    void TearDown() override
    {
        if (host)
        {
            kernel::Kernel::Scope scope(machine.kernel());
            for (auto h : handles)
                kernel::user_close(h);
            host->unload();
        }
    }

    kernel::UserHandle Open(int n, ULONG access = 0xC0000000)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        kernel::UserHandle h = 0;
        std::string name = "\\\\.\\KVdev-" + std::to_string(n);
        EXPECT_EQ(kernel::user_open(name.c_str(), access, 3, 3, &h), STATUS_SUCCESS) << name;
        handles.push_back(h);
        return h;
    }

    NTSTATUS Ioctl(kernel::UserHandle h, ULONG code, void* in, ULONG in_len, void* out, ULONG out_len,
                   ULONG_PTR* got = nullptr)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        ULONG_PTR n = 0;
        NTSTATUS st = kernel::user_device_io_control(h, code, in, in_len, out, out_len, &n);
        if (got)
            *got = n;
        return st;
    }

    PDEVICE_EXTENSION Ext(size_t i)
    {
        return static_cast<PDEVICE_EXTENSION>(host->devices().at(i).pdo->AttachedDevice->DeviceExtension);
    }

    bool Logged(const std::string& text)
    {
        auto log = kernel::debug_log(machine.kernel());
        return std::find(log.begin(), log.end(), text) != log.end();
    }

    sim::Machine machine;
    std::vector<std::unique_ptr<Board>> boards;
    std::unique_ptr<sim::DriverHost> host;
    kernel::Process app = kernel::make_process("app");
    std::vector<kernel::UserHandle> handles;
};

struct BridgeCase
{
    const char* name;
    uint16_t code;
    std::vector<std::string> options;
    ULONG chip;
    UCHAR revision;
    USHORT eeprom_reg;
    USHORT reg_bound;
};

void PrintTo(const BridgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameBridges : public Frame, public ::testing::WithParamInterface<BridgeCase>
{
};

TEST_P(FrameBridges, StartIdentifiesTheBridgeAndReadsTheBoardIdentity)
{
    const BridgeCase& c = GetParam();
    Boot({Slot(4, c.code, 0x12345678, c.options)});
    PDEVICE_EXTENSION pdx = Ext(0);
    EXPECT_EQ(pdx->ChipType, c.chip);
    EXPECT_EQ(pdx->Revision, c.revision);
    EXPECT_EQ(pdx->wEepromCtrlReg, c.eeprom_reg);
    EXPECT_EQ(pdx->wRegBound, c.reg_bound);
    EXPECT_EQ(pdx->Device.DeviceId, c.code);
    EXPECT_EQ(pdx->SerialNumber, 0x12345678u) << "the number the board carries";
    EXPECT_EQ(pdx->Device.SlotNumber, 4);
    EXPECT_NE(pdx->pInterrupt, nullptr) << "the bridge's interrupt routine is connected";
    EXPECT_EQ(pdx->Kit.pDmaAdapter != nullptr, c.chip == 0x9054 || (c.code >= 400 && c.code <= 402));

    // The registry keeps the dword as the EEPROM holds it, halves not swapped.
    kernel::Kernel::Scope scope(machine.kernel());
    const std::string key = "\\REGISTRY\\MACHINE\\SYSTEM\\Karvel\\SlotNumber4";
    EXPECT_EQ(kernel::registry_dword(key, "SerialNumber"), std::optional<ULONG>(0x56781234u));
    EXPECT_EQ(kernel::registry_dword(key, "BoardType"), std::optional<ULONG>(c.code));
    EXPECT_TRUE(Logged("KVdev: Create Key OK!"));
}

INSTANTIATE_TEST_SUITE_P(AllBridges, FrameBridges,
                         ::testing::Values(BridgeCase{"b9030", 15, {}, 0x9030, 1, 0x50, 120},
                                           BridgeCase{"b9050", 293, {}, 0x9050, 1, 0x50, 84},
                                           BridgeCase{"b9052", 294, {"bridge=9052"}, 0x9050, 2, 0x50, 84},
                                           BridgeCase{"b9050dma", 401, {}, 0x9050, 1, 0x50, 84},
                                           BridgeCase{"b9054", 290, {}, 0x9054, 0xAC, 0x6C, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Frame, DevicesTakeTheFirstFreeNumbers)
{
    // Another driver holds KVdev-0 and KVdev-1: the boards get 2 and 3.
    kernel::Kernel::Scope scope(machine.kernel());
    DRIVER_OBJECT other{};
    other.DriverExtension = &other.Extension;
    PDEVICE_OBJECT held[2];
    for (int i = 0; i < 2; ++i)
    {
        WCHAR name[32];
        kv_swprintf(name, 32, u"\\Device\\KVdev-%d", i);
        UNICODE_STRING u;
        RtlInitUnicodeString(&u, name);
        ASSERT_EQ(IoCreateDevice(&other, 0, &u, FILE_DEVICE_UNKNOWN, 0, FALSE, &held[i]), STATUS_SUCCESS);
    }
    Boot({Slot(0, 290, 1), Slot(1, 16, 2)});
    EXPECT_TRUE(kernel::object_name_exists(u"\\DosDevices\\KVdev-2"));
    EXPECT_TRUE(kernel::object_name_exists(u"\\DosDevices\\KVdev-3"));
    EXPECT_STREQ(Ext(0)->Kit.Name, "KVdev-2");
    host->unload();
    host.reset();
    IoDeleteDevice(held[0]);
    IoDeleteDevice(held[1]);
}

TEST_F(Frame, ASixtyFifthDeviceCannotBeCreated)
{
    kernel::Kernel::Scope scope(machine.kernel());
    DRIVER_OBJECT other{};
    other.DriverExtension = &other.Extension;
    std::vector<PDEVICE_OBJECT> held;
    for (int i = 0; i < 64; ++i)
    {
        WCHAR name[32];
        kv_swprintf(name, 32, u"\\Device\\KVdev-%d", i);
        UNICODE_STRING u;
        RtlInitUnicodeString(&u, name);
        PDEVICE_OBJECT d;
        ASSERT_EQ(IoCreateDevice(&other, 0, &u, FILE_DEVICE_UNKNOWN, 0, FALSE, &d), STATUS_SUCCESS);
        held.push_back(d);
    }
    boards.push_back(sim::boards::plug_board(machine, Slot(0, 290, 1)));
    host = std::make_unique<sim::DriverHost>(machine);
    ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
    EXPECT_EQ(host->devices().at(0).add_status, STATUS_OBJECT_NAME_COLLISION);
    EXPECT_TRUE(Logged("KVdev: ERROR - Unable to create Device\n"));
    host->unload();
    host.reset();
    for (auto d : held)
        IoDeleteDevice(d);
}

TEST_F(Frame, InformationControlsAnswerWithTheirLengths)
{
    Boot({Slot(2, 290, 0x0001F00D)});
    auto h = Open(0);
    unsigned char buf[512];
    ULONG_PTR got;

    struct Case
    {
        const char* what;
        ULONG code;
        ULONG out_len;
        NTSTATUS status;
        ULONG_PTR information;
    };
    const Case cases[] = {
        {"error text, 399 bytes", IOCTL_HwGetErrMsg, 399, STATUS_INVALID_PARAMETER, 0},
        {"error text, 400 bytes", IOCTL_HwGetErrMsg, 400, STATUS_SUCCESS, 400},
        {"serial, 3 bytes", IOCTL_HwGetSerialNum, 3, STATUS_INVALID_PARAMETER, 64},
        {"serial, 4 bytes", IOCTL_HwGetSerialNum, 4, STATUS_SUCCESS, 4},
        {"channel type, 3 bytes", IOCTL_HwGetChType, 3, STATUS_INVALID_PARAMETER, 64},
        {"channel type, 4 bytes", IOCTL_HwGetChType, 4, STATUS_SUCCESS, 4},
        {"version, 7 bytes", IOCTL_HwGetVersion, 7, STATUS_INVALID_PARAMETER, 64},
        {"version, 8 bytes", IOCTL_HwGetVersion, 8, STATUS_SUCCESS, 8},
        {"unknown code", 0xAFC82104u, 8, STATUS_NOT_IMPLEMENTED, 64},
    };
    for (const auto& c : cases)
    {
        std::memset(buf, 0xCC, sizeof buf);
        EXPECT_EQ(Ioctl(h, c.code, nullptr, 0, buf, c.out_len, &got), c.status) << c.what;
        EXPECT_EQ(got, c.information) << c.what;
    }

    std::memset(buf, 0, sizeof buf);
    ASSERT_EQ(Ioctl(h, IOCTL_HwGetSerialNum, nullptr, 0, buf, 4), STATUS_SUCCESS);
    ULONG serial;
    std::memcpy(&serial, buf, 4);
    EXPECT_EQ(serial, 0x0001F00Du);
    ASSERT_EQ(Ioctl(h, IOCTL_HwGetVersion, nullptr, 0, buf, 8), STATUS_SUCCESS);
    const USHORT version[4] = {4, 0, 0, 0};
    EXPECT_EQ(std::memcmp(buf, version, 8), 0);
    EXPECT_TRUE(Logged("KVdev: HwGetVersion:Error:OutLength<8\n"));
    EXPECT_TRUE(Logged("KVdev: fatal error @DispatchIoControl() Unsupported IOCTL_HwXxx (0xafc82104)\n"));
}

TEST_F(Frame, NeitherControlsWriteTheCallersBufferAndRefuseBadPointers)
{
    Boot({Slot(5, 16, 77)});
    auto h = Open(0);
    USHORT model = 0;
    ULONG_PTR got;
    ASSERT_EQ(Ioctl(h, IOCTL_HwGetBoardModel, nullptr, 0, &model, 2, &got), STATUS_SUCCESS);
    EXPECT_EQ(model, 16);
    EXPECT_EQ(got, 4u);
    UCHAR location[2] = {0xFF, 0xFF};
    ASSERT_EQ(Ioctl(h, IOCTL_HwGetDeviceLocation, nullptr, 0, location, 2, &got), STATUS_SUCCESS);
    EXPECT_EQ(location[0], 0);
    EXPECT_EQ(location[1], 5);
    EXPECT_EQ(got, 2u);

    EXPECT_EQ(Ioctl(h, IOCTL_HwGetBoardModel, nullptr, 0, nullptr, 2), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(Logged("KVdev: HwGetBoardModel:Error!OutBufisNULL!\n"));
    // A kernel address is no user buffer.
    EXPECT_EQ(
        Ioctl(h, IOCTL_HwGetDeviceLocation, nullptr, 0, reinterpret_cast<void*>(0xFFFF800000001000ULL), 2),
        STATUS_INVALID_PARAMETER);
}

struct EepromCase
{
    const char* name;
    uint16_t code;
    unsigned dwords;
};

void PrintTo(const EepromCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameEeprom : public Frame, public ::testing::WithParamInterface<EepromCase>
{
};

TEST_P(FrameEeprom, UserWordsWriteAndReadBack)
{
    const EepromCase& c = GetParam();
    Boot({Slot(1, c.code, 9)});
    auto h = Open(0);
    UCHAR buf[17] = {1};
    for (unsigned i = 0; i < 16; ++i)
        buf[1 + i] = UCHAR(0xA0 + i);
    ASSERT_EQ(Ioctl(h, IOCTL_HwRdWtEeprom, buf, 17, buf, 17), STATUS_SUCCESS);
    UCHAR back[17] = {0};
    ULONG_PTR got;
    ASSERT_EQ(Ioctl(h, IOCTL_HwRdWtEeprom, back, 17, back, 17, &got), STATUS_SUCCESS);
    EXPECT_EQ(got, 17u);
    for (unsigned i = 0; i < c.dwords * 4; ++i)
        EXPECT_EQ(back[i], 0xA0 + i) << "byte " << i;
    // The board's serial and code are untouched.
    EXPECT_EQ(boards[0]->bridge->eeprom().serial_number(), 9u);
    EXPECT_EQ(boards[0]->bridge->eeprom().board_code(), c.code);
}

INSTANTIATE_TEST_SUITE_P(BothParts, FrameEeprom,
                         ::testing::Values(EepromCase{"large_part", 290, 2},
                                           EepromCase{"small_part", 293, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Frame, EepromControlChecksItsBufferInOrder)
{
    Boot({Slot(1, 290, 9)});
    auto h = Open(0);
    UCHAR buf[17] = {0};
    EXPECT_EQ(Ioctl(h, IOCTL_HwRdWtEeprom, buf, 16, buf, 17), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(Logged("KVdev: HwRdWtEepromfatalerror:dwInLentoosmall\n"));
    buf[0] = 2;
    EXPECT_EQ(Ioctl(h, IOCTL_HwRdWtEeprom, buf, 17, buf, 17), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(Logged("KVdev: HwRdWtEepromfatalerror:operationnotsupport\n"));
    buf[0] = 0;
    EXPECT_EQ(Ioctl(h, IOCTL_HwRdWtEeprom, buf, 17, buf, 16), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(Logged("KVdev: HwRdWtEepromfatalerror:dwOutLentoosmall\n"));
}

// The METHOD_NEITHER controls write two bytes: a shorter output buffer is
// refused before anything is written to it.
TEST_F(Frame, NeitherControlsRefuseAnOutputShorterThanTheValue)
{
    Boot({Slot(5, 16, 77)});
    auto h = Open(0);
    for (ULONG code : {IOCTL_HwGetBoardModel, IOCTL_HwGetDeviceLocation})
        for (ULONG len : {0u, 1u})
        {
            UCHAR out[2] = {0xEE, 0xEE};
            EXPECT_EQ(Ioctl(h, code, nullptr, 0, out, len), STATUS_INVALID_PARAMETER) << code << " " << len;
            EXPECT_EQ(out[0], 0xEE) << code << " " << len;
            EXPECT_EQ(out[1], 0xEE) << code << " " << len;
        }
}

// A part that never becomes ready, and a write-protected part that takes the
// cycles but keeps its words, both fail the write with the controls' failure
// status; the contents stay as they were.
struct FailedWriteCase
{
    const char* name;
    const char* option;
};

void PrintTo(const FailedWriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameEepromFault : public Frame, public ::testing::WithParamInterface<FailedWriteCase>
{
};

TEST_P(FrameEepromFault, FailsTheWriteAndKeepsTheContents)
{
    Boot({Slot(1, 290, 9, {GetParam().option})});
    auto h = Open(0);
    auto& eeprom = boards[0]->bridge->eeprom();
    const uint32_t user[2] = {eeprom.user_dword(0), eeprom.user_dword(1)};
    ULONG code = 0x01230000;
    EXPECT_EQ(Ioctl(h, IOCTL_HwSetBoardModel, &code, 4, nullptr, 0), STATUS_INVALID_PARAMETER);
    UCHAR ee[17] = {1, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(Ioctl(h, IOCTL_HwRdWtEeprom, ee, 17, ee, 17), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(eeprom.board_code(), 290);
    EXPECT_EQ(eeprom.user_dword(0), user[0]);
    EXPECT_EQ(eeprom.user_dword(1), user[1]);
}

INSTANTIATE_TEST_SUITE_P(EepromFaults, FrameEepromFault,
                         ::testing::Values(FailedWriteCase{"NeverReady", "eeprom-never-ready"},
                                           FailedWriteCase{"WriteProtected", "eeprom-protected"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Frame, BoardModelWriteIsReadBackButDeviceIdWaitsForTheNextStart)
{
    Boot({Slot(1, 290, 9)});
    auto h = Open(0);
    ULONG code = 0x01220000; // 290 -> 0x122
    code = 0x01230000;
    ASSERT_EQ(Ioctl(h, IOCTL_HwSetBoardModel, &code, 4, nullptr, 0), STATUS_SUCCESS);
    USHORT model = 0;
    ASSERT_EQ(Ioctl(h, IOCTL_HwGetBoardModel, nullptr, 0, &model, 2), STATUS_SUCCESS);
    EXPECT_EQ(model, 0x123);
    EXPECT_EQ(Ext(0)->Device.DeviceId, 290);
}

TEST_F(Frame, ControlsThatChangeTheBoardNeedWriteAccess)
{
    Boot({Slot(1, 16, 9)});
    auto reader = Open(0, 0x80000000 /* read only */);
    UCHAR cfg[1807] = {};
    UCHAR reply[59];
    UCHAR mode[2] = {1, 7};
    ULONG code = 0x00100000;
    UCHAR ee[17] = {1};
    struct Case
    {
        const char* what;
        ULONG code;
        void* in;
        ULONG in_len;
        void* out;
        ULONG out_len;
    };
    const Case cases[] = {
        {"bring-up", IOCTL_HwInitBoard, cfg, sizeof cfg, reply, sizeof reply},
        {"close", IOCTL_HwCloseBoard, nullptr, 0, nullptr, 0},
        {"usage mode", IOCTL_HwSetUsageMode, mode, 2, nullptr, 0},
        {"board model", IOCTL_HwSetBoardModel, &code, 4, nullptr, 0},
        {"EEPROM write", IOCTL_HwRdWtEeprom, ee, 17, ee, 17},
        {"watchdog", IOCTL_HwSetJkWatchDog, mode, 2, nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ioctl(reader, c.code, c.in, c.in_len, c.out, c.out_len), STATUS_ACCESS_DENIED) << c.what;
    EXPECT_EQ(Ext(0)->ucUsageMode, 0);
    EXPECT_EQ(boards[0]->bridge->eeprom().board_code(), 16);
    unsigned char text[400];
    ASSERT_EQ(Ioctl(reader, IOCTL_HwGetErrMsg, nullptr, 0, text, 400), STATUS_SUCCESS);
    EXPECT_EQ(text[0], 0) << "the refused bring-up did not run";
    ee[0] = 0;
    EXPECT_EQ(Ioctl(reader, IOCTL_HwRdWtEeprom, ee, 17, ee, 17), STATUS_SUCCESS)
        << "reading needs no write access";
}

TEST_F(Frame, UsageModeTakesEffectOnlyOnItsBoardCodes)
{
    Boot({Slot(1, 16, 9), Slot(2, 32, 10)});
    auto h16 = Open(0);
    auto h32 = Open(1);
    UCHAR mode[2] = {1, 7};
    ULONG_PTR got;
    EXPECT_EQ(Ioctl(h16, IOCTL_HwSetUsageMode, mode, 2, nullptr, 0, &got), STATUS_SUCCESS);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(Ioctl(h32, IOCTL_HwSetUsageMode, mode, 2, nullptr, 0), STATUS_SUCCESS);
    EXPECT_EQ(Ext(0)->ucUsageMode, 1);
    EXPECT_EQ(Ext(0)->ucUsageMode2, 7);
    EXPECT_EQ(Ext(1)->ucUsageMode, 0) << "code 32 takes no usage mode";
    EXPECT_EQ(Ext(1)->ucUsageMode2, 7);
    EXPECT_EQ(Ioctl(h16, IOCTL_HwSetUsageMode, mode, 1, nullptr, 0), STATUS_INVALID_PARAMETER);
}

TEST_F(Frame, WatchdogNeedsAnOpenBoard)
{
    Boot({Slot(1, 290, 9)});
    auto h = Open(0);
    UCHAR req[2] = {0, 1};
    EXPECT_EQ(Ioctl(h, IOCTL_HwSetJkWatchDog, req, 2, nullptr, 0), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(Ioctl(h, IOCTL_HwSetJkWatchDog, req, 1, nullptr, 0), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(Logged("KVdev: HwSetJkWatchDog:dwInLentoosmall\n"));
}

using kvtest::ErrorText;

TEST_F(Frame, AFailedBringUpLeavesItsTextInPlaceOfThePrevious)
{
    Boot({Slot(1, 290, 9)});
    auto h = Open(0);
    unsigned char cfg[64] = {};
    unsigned char reply[59];
    unsigned char text[400];
    // A second failure replaces the text of the first.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ(Ioctl(h, IOCTL_HwInitBoard, cfg, sizeof cfg, reply, sizeof reply),
                  STATUS_INVALID_PARAMETER);
        ASSERT_EQ(Ioctl(h, IOCTL_HwGetErrMsg, nullptr, 0, text, 400), STATUS_SUCCESS);
        EXPECT_EQ(ErrorText(text), u"fatalerror@HwInitBoard()inputparameteristoosmall!\n")
            << "attempt " << attempt;
    }
    EXPECT_EQ(Ext(0)->pBoard, nullptr);
}

// Closing a board that is not open succeeds with no bytes: the caller's
// output buffer keeps what it held.
TEST_F(Frame, ClosingABoardThatIsNotOpenReturnsNothing)
{
    Boot({Slot(1, 15, 9), Slot(2, 290, 10)});
    for (int n = 0; n < 2; ++n)
    {
        auto h = Open(n);
        UCHAR in[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
        UCHAR out[8];
        std::memset(out, 0xEE, sizeof out);
        ULONG_PTR got = 99;
        EXPECT_EQ(Ioctl(h, IOCTL_HwCloseBoard, in, sizeof in, out, sizeof out, &got), STATUS_SUCCESS);
        EXPECT_EQ(got, 0u) << "device " << n;
        for (UCHAR b : out)
            EXPECT_EQ(b, 0xEE) << "device " << n;
    }
}

TEST_F(Frame, StopDeletesTheSlotKeyAndRestartWritesItAgain)
{
    Boot({Slot(6, 293, 0x11112222)});
    kernel::Kernel::Scope scope(machine.kernel());
    const std::string key = "\\REGISTRY\\MACHINE\\SYSTEM\\Karvel\\SlotNumber6";
    ASSERT_TRUE(kernel::registry_key_exists(key));
    ASSERT_EQ(host->stop(0), STATUS_SUCCESS);
    EXPECT_FALSE(kernel::registry_key_exists(key));
    EXPECT_TRUE(Logged("KVdev: Delete Key OK!"));
    EXPECT_EQ(Ext(0)->pInterrupt, nullptr);
    EXPECT_EQ(Ext(0)->Kit.PciBar[0].pVa, nullptr);
    ASSERT_EQ(host->start(0), STATUS_SUCCESS);
    EXPECT_TRUE(kernel::registry_key_exists(key));
}

TEST_F(Frame, RemovedDeviceIsGoneAndNothingLeaks)
{
    Boot({Slot(0, 290, 1), Slot(1, 15, 2)});
    auto h = Open(0);
    ASSERT_EQ(host->remove(0), STATUS_SUCCESS);
    EXPECT_FALSE(kernel::object_name_exists(u"\\DosDevices\\KVdev-0"));
    EXPECT_TRUE(Logged("KVdev: Removing Win32 link (\\DosDevices\\KVdev-0)\n"));
    USHORT model;
    EXPECT_EQ(Ioctl(h, IOCTL_HwGetBoardModel, nullptr, 0, &model, 2), STATUS_DELETE_PENDING)
        << "a handle still open on a removed device is refused";
    kernel::Kernel::Scope scope(machine.kernel());
    host->unload();
    host.reset();
    {
        kernel::ProcessScope ps(app);
        for (auto x : handles)
            kernel::user_close(x);
    }
    handles.clear();
    EXPECT_TRUE(kernel::pool_live_blocks(machine.kernel()).empty());
}

TEST_F(Frame, BarZeroMissingFailsTheStart)
{
    // A board whose BAR 0 is absent cannot be driven.
    auto fn = std::make_unique<sim::PciFunction>(0x10B5, 0x9054);
    fn->set_bar(2, sim::BarKind::Memory, 0x1000, std::make_shared<sim::boards::BoardWindow>(0x1000));
    machine.plug(3, std::move(fn));
    host = std::make_unique<sim::DriverHost>(machine);
    ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
    EXPECT_EQ(host->devices().at(0).start_status, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_TRUE(Logged("KVdev: ERROR - BAR 0 address not configured, unable to load driver\n"));

    // Its controls answer that the device is not ready, without a register
    // access; the error text can still be read.
    auto h = Open(0);
    UCHAR in[17] = {};
    UCHAR out[400];
    const ULONG codes[] = {IOCTL_HwInitBoard,         IOCTL_HwCloseBoard,   IOCTL_HwGetSerialNum,
                           IOCTL_HwGetChType,         IOCTL_HwGetVersion,   IOCTL_HwGetBoardModel,
                           IOCTL_HwGetDeviceLocation, IOCTL_HwRdWtEeprom,   IOCTL_HwSetUsageMode,
                           IOCTL_HwSetJkWatchDog,     IOCTL_HwSetBoardModel};
    for (ULONG code : codes)
        EXPECT_EQ(Ioctl(h, code, in, sizeof in, out, sizeof in), STATUS_DEVICE_NOT_READY) << std::hex << code;
    EXPECT_EQ(Ioctl(h, IOCTL_HwGetErrMsg, nullptr, 0, out, 400), STATUS_SUCCESS);
}

} // namespace
