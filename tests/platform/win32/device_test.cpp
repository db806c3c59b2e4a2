// Device files: names reach the registered providers, handles live in a
// table, requests and closes reach the connection.
#include "win32/device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Counters
{
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    std::atomic<int> requests{0};
};

// Knows a fixed set of names; a name mapped to an error refuses the open.
class TestProvider : public win32::DeviceProvider
{
  public:
    TestProvider(std::string tag, std::map<std::string, DWORD> names)
        : tag_(std::move(tag)), names_(std::move(names))
    {
        win32::register_device_provider(this);
    }
    ~TestProvider() override { win32::unregister_device_provider(this); }

    struct Connection : win32::DeviceConnection
    {
        Connection(TestProvider* p) : owner(p) {}
        BOOL ioctl(DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned,
                   DWORD* error) override
        {
            ++owner->counters.requests;
            if (owner->hold_requests)
                owner->release.wait();
            if (code == 1)
            { // echo the input, tagged
                std::string reply = owner->tag_ + ":" + std::string(static_cast<char*>(in), in_len);
                if (reply.size() > out_len)
                {
                    *error = ERROR_INSUFFICIENT_BUFFER;
                    return FALSE;
                }
                std::memcpy(out, reply.data(), reply.size());
                *returned = static_cast<DWORD>(reply.size());
                return TRUE;
            }
            *error = ERROR_INVALID_FUNCTION;
            return FALSE;
        }
        void close() override { ++owner->counters.closed; }
        TestProvider* owner;
    };

    std::unique_ptr<win32::DeviceConnection> open(const std::string& name, DWORD access, DWORD share,
                                                  DWORD disposition, DWORD flags, DWORD* error) override
    {
        {
            std::lock_guard<std::mutex> lock(last_mutex);
            last = {name, access, share, disposition, flags};
        }
        auto it = names_.find(name);
        if (it == names_.end())
        {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        if (it->second != ERROR_SUCCESS)
        {
            *error = it->second;
            return nullptr;
        }
        ++counters.opened;
        return std::make_unique<Connection>(this);
    }

    struct Open
    {
        std::string name;
        DWORD access = 0, share = 0, disposition = 0, flags = 0;
    } last;
    std::mutex last_mutex;
    Counters counters;
    bool hold_requests = false;
    std::shared_future<void> release;

  private:
    std::string tag_;
    std::map<std::string, DWORD> names_;
};

std::string echo(HANDLE h, const std::string& text)
{
    char out[64] = {};
    DWORD returned = 0;
    std::string in = text;
    if (!DeviceIoControl(h, 1, in.data(), static_cast<DWORD>(in.size()), out, sizeof out, &returned, nullptr))
        return "<failed " + std::to_string(GetLastError()) + ">";
    return std::string(out, returned);
}

TEST(DeviceFiles, NamesReachTheProviders)
{
    TestProvider older("old",
                       {{"KVdev-0", ERROR_SUCCESS}, {"Shared", ERROR_SUCCESS}, {"Old", ERROR_SUCCESS}});
    TestProvider newer(
        "new", {{"Shared", ERROR_SUCCESS}, {"Busy", ERROR_SHARING_VIOLATION}, {"Gerät", ERROR_SUCCESS}});
    struct Case
    {
        const char* name;
        const char* answer; // tag of the provider that opens, or null
        DWORD error;
    };
    const Case cases[] = {
        {"\\\\.\\KVdev-0", "old", 0},
        {"\\\\.\\Shared", "new", 0},
        {"\\\\.\\Old", "old", 0},
        {"\\\\.\\Gerät", "new", 0},
        {"\\\\.\\Busy", nullptr, ERROR_SHARING_VIOLATION},
        {"\\\\.\\Nothing", nullptr, ERROR_FILE_NOT_FOUND},
        {"\\\\.\\", nullptr, ERROR_FILE_NOT_FOUND},
        {"KVdev-0", nullptr, ERROR_FILE_NOT_FOUND},
        {"C:\\file.txt", nullptr, ERROR_FILE_NOT_FOUND},
        {"", nullptr, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        HANDLE h = CreateFileA(c.name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (!c.answer)
        {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_NE(h, nullptr);
        EXPECT_EQ(echo(h, "x"), std::string(c.answer) + ":x");
        EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_EQ(CreateFileA(nullptr, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(DeviceFiles, OpenParametersAndWideNames)
{
    TestProvider p("p", {{"KVdev-3", ERROR_SUCCESS}, {"Gerät\xF0\x9F\x93\x9E", ERROR_SUCCESS}});
    HANDLE h = CreateFileA("\\\\.\\KVdev-3", 0, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(p.last.name, "KVdev-3");
    EXPECT_EQ(p.last.access, 0u);
    EXPECT_EQ(p.last.share, 0u);
    EXPECT_EQ(p.last.disposition, static_cast<DWORD>(CREATE_NEW));
    EXPECT_EQ(p.last.flags, FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(CloseHandle(h));

    h = CreateFileW(u"\\\\.\\KVdev-3", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(p.last.access, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(p.last.share, FILE_SHARE_WRITE);
    EXPECT_EQ(p.last.disposition, static_cast<DWORD>(OPEN_EXISTING));
    EXPECT_EQ(p.last.flags, FILE_FLAG_OVERLAPPED);
    EXPECT_TRUE(CloseHandle(h));

    // A character beyond the 16-bit range arrives as one UTF-8 sequence.
    h = CreateFileW(u"\\\\.\\Gerät\U0001F4DE", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
}

TEST(DeviceFiles, RequestsAndCloses)
{
    TestProvider p("p", {{"D", ERROR_SUCCESS}});
    HANDLE a = CreateFileA("\\\\.\\D", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE b = CreateFileA("\\\\.\\D", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_NE(a, b);

    // A failing request sets the connection's error.
    char small[2];
    DWORD returned = 77;
    SetLastError(0);
    EXPECT_FALSE(DeviceIoControl(a, 1, small, 2, small, sizeof small, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(DeviceIoControl(a, 9, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    // Without a count pointer the request still runs.
    char out[16];
    EXPECT_TRUE(DeviceIoControl(a, 1, small, 0, out, sizeof out, nullptr, nullptr));

    EXPECT_TRUE(CloseHandle(a));
    EXPECT_EQ(p.counters.closed, 1);
    EXPECT_EQ(echo(b, "y"), "p:y") << "the other handle stays open";

    struct Dead
    {
        const char* name;
        HANDLE h;
    };
    const Dead dead[] = {{"closed handle", a},
                         {"invalid handle value", INVALID_HANDLE_VALUE},
                         {"null", nullptr},
                         {"made up", reinterpret_cast<HANDLE>(0x4242)}};
    for (const Dead& d : dead)
    {
        SCOPED_TRACE(d.name);
        SetLastError(0);
        EXPECT_FALSE(DeviceIoControl(d.h, 1, small, 1, out, sizeof out, &returned, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(d.h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(p.counters.closed, 1);
    EXPECT_TRUE(CloseHandle(b));
    EXPECT_EQ(p.counters.closed, 2);
    EXPECT_EQ(p.counters.opened, 2);
}

TEST(DeviceFiles, CloseDuringARequestClosesWhenItReturns)
{
    TestProvider p("p", {{"D", ERROR_SUCCESS}});
    std::promise<void> release;
    p.release = release.get_future().share();
    p.hold_requests = true;
    HANDLE h = CreateFileA("\\\\.\\D", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    auto request = std::async(std::launch::async, [h] { return echo(h, "late"); });
    while (p.counters.requests == 0)
        std::this_thread::yield();
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(p.counters.closed, 0) << "closed under a running request";
    release.set_value();
    EXPECT_EQ(request.get(), "p:late");
    EXPECT_EQ(p.counters.closed, 1);
}

TEST(DeviceFiles, ManyThreadsOpenUseAndClose)
{
    TestProvider p("p", {{"D", ERROR_SUCCESS}});
    constexpr int kThreads = 8, kRounds = 200;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    HANDLE h = CreateFileA("\\\\.\\D", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                    std::string text = std::to_string(t * kRounds + i);
                    if (h == INVALID_HANDLE_VALUE || echo(h, text) != "p:" + text || !CloseHandle(h))
                        ++failures;
                }
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(p.counters.opened, kThreads * kRounds);
    EXPECT_EQ(p.counters.closed, kThreads * kRounds);
}

} // namespace
