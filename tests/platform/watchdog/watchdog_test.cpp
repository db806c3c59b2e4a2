#include "watchdog/watchdog.h"

#include "win32/device.h"
#include "win32/dll.h"
#include "win32/services.h"

#include <gtest/gtest.h>

namespace
{

class WatchdogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        watchdog::install([this] { return now_; });
        manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override
    {
        watchdog::uninstall();
        win32::reset_service_table();
    }
    SC_HANDLE create(const char* name, const char* image = "C:\\win\\system32\\drivers\\WatchDog.sys")
    {
        return CreateServiceA(manager_, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    }
    HANDLE open()
    {
        return CreateFileA("\\\\.\\WatchDogDev", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    BOOL control(HANDLE h, DWORD code, const void* in, DWORD len)
    {
        DWORD got = 0;
        return DeviceIoControl(h, code, const_cast<void*>(in), len, nullptr, 0, &got, nullptr);
    }

    uint64_t now_ = 0;
    SC_HANDLE manager_ = nullptr;
};

} // namespace

TEST_F(WatchdogTest, ServiceLifecycleFollowsTheManagerRules)
{
    SC_HANDLE s = create("WatchDogDev");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(create("watchdogdev"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));
    EXPECT_EQ(OpenServiceA(manager_, "Other", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    SERVICE_STATUS st{};
    EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
    ASSERT_TRUE(StartServiceA(s, 0, nullptr));
    EXPECT_FALSE(StartServiceA(s, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    ASSERT_TRUE(QueryServiceStatus(s, &st));
    EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);
    ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
    ASSERT_TRUE(DeleteService(s));
    EXPECT_EQ(OpenServiceA(manager_, "WatchDogDev", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_TRUE(win32::query_service("WatchDogDev").exists);
    CloseServiceHandle(s);
    EXPECT_FALSE(win32::query_service("WatchDogDev").exists);

    SC_HANDLE missing = create("Nobody", "x\\Missing.sys");
    EXPECT_FALSE(StartServiceA(missing, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CloseServiceHandle(missing);
    EXPECT_FALSE(CloseServiceHandle(missing));
}

TEST_F(WatchdogTest, DeviceTakesItsThreeControlsAndRecordsFiring)
{
    EXPECT_EQ(open(), INVALID_HANDLE_VALUE); // no driver running yet
    SC_HANDLE s = create("WatchDogDev");
    ASSERT_TRUE(StartServiceA(s, 0, nullptr));
    HANDLE h = open();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open(), INVALID_HANDLE_VALUE); // one opener at a time
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    const WATCHDOG_PORT port{0x443, 3};
    EXPECT_FALSE(control(h, IOCTL_WATCHDOG_KICK, &port, sizeof port)); // not armed
    EXPECT_FALSE(control(h, IOCTL_WATCHDOG_START, &port, 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(control(h, IOCTL_WATCHDOG_START, &port, sizeof port));
    for (int i = 0; i < 5; ++i)
    {
        now_ += 1000;
        ASSERT_TRUE(control(h, IOCTL_WATCHDOG_KICK, &port, sizeof port));
    }
    EXPECT_EQ(watchdog::state().fired, 0u);
    now_ += 3500;
    EXPECT_EQ(watchdog::state().fired, 1u);
    const uint32_t wrong = 0x444, right = 0x443;
    EXPECT_FALSE(control(h, IOCTL_WATCHDOG_STOP, &wrong, 4));
    EXPECT_FALSE(control(h, 0xEFFFE40C, &right, 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    ASSERT_TRUE(control(h, IOCTL_WATCHDOG_STOP, &right, 4));
    const auto st = watchdog::state();
    EXPECT_FALSE(st.armed);
    EXPECT_EQ(st.arms, 1u);
    EXPECT_EQ(st.kicks, 5u);
    EXPECT_EQ(st.disarms, 1u);
    EXPECT_EQ(st.longest_gap_ms, 1000u);
    CloseHandle(h);
    CloseServiceHandle(s);
}

TEST(DebugOutputTest, SinkReceivesTheText)
{
    std::string seen;
    win32::set_debug_output_sink([&](const char* t) { seen += t; });
    OutputDebugStringA("hello\n");
    OutputDebugStringA(nullptr);
    win32::set_debug_output_sink({});
    EXPECT_EQ(seen, "hello\n");
}
