#include "sigdesk/console.h"
#include "sigdesk/strings.h"

#include "win32/dll.h"
#include "win32/module.h"
#include "win32/profile.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/stat.h>

namespace sigdesk
{

// ---- lists -----------------------------------------------------------------

void ListModel::insert_row(int row, const std::string& text)
{
    if (row < 0 || row > row_count())
        row = row_count();
    rows.insert(rows.begin() + row, std::vector<std::string>{text});
}

void ListModel::set_text(int row, int column, const std::string& text)
{
    if (row < 0 || row >= row_count() || column < 0)
        return;
    auto& r = rows[static_cast<size_t>(row)];
    if (r.size() <= static_cast<size_t>(column))
        r.resize(static_cast<size_t>(column) + 1);
    r[static_cast<size_t>(column)] = text;
}

std::string ListModel::cell(int row, int column) const
{
    if (row < 0 || row >= row_count() || column < 0)
        return {};
    const auto& r = rows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : std::string();
}

// ---- tray ------------------------------------------------------------------

int TrayBlinker::step(int links_in_service, int link_count)
{
    ++counter_;
    if (links_in_service != link_count)
    {
        last_shown_ = 0;
        if (counter_ % 6 == 2)
            return 140;
        if (counter_ % 6 == 5)
            return 139;
        return 0;
    }
    if (links_in_service != last_shown_)
    {
        last_shown_ = links_in_service;
        return 134;
    }
    return 0;
}

// ---- helpers ---------------------------------------------------------------

namespace
{

std::string vformat(const char* format, va_list ap)
{
    char buf[2048];
    std::vsnprintf(buf, sizeof buf, format, ap);
    return buf;
}

std::string format(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    return s;
}

std::string dotted(uint32_t ip)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, ip >> 24);
    return buf;
}

// A destination's point code (lowest byte first) in the form of the MSU
// lines: 24 bits as bytes 2, 1, 0; 14 bits as its top 3, middle 8 and low 3
// bits, the form a 14-bit label takes in the 24-bit layout.
std::string point_code_text(const uint8_t pc[3], int pc_length)
{
    if (pc_length == 14)
    {
        const unsigned v = pc[0] | pc[1] << 8;
        return format("%u.%u.%u", (v >> 11) & 7, (v >> 3) & 0xFF, v & 7);
    }
    return format("%hu.%hu.%hu", static_cast<unsigned short>(pc[2]), static_cast<unsigned short>(pc[1]),
                  static_cast<unsigned short>(pc[0]));
}

bool readable(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

uint16_t word(const uint8_t* rec, int n)
{
    return static_cast<uint16_t>(rec[2 + 2 * n] | rec[3 + 2 * n] << 8);
}

std::string current_directory()
{
    char buf[4096];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string(".");
}

std::string program_folder()
{
    char buf[4096];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return ".";
    std::string p(buf, n);
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

std::string windows_folder()
{
    char buf[4096];
    UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

} // namespace

// ---- console ---------------------------------------------------------------

Console::Console(ModuleOps modules, Environment env) : env_(std::move(env)), libs_(std::move(modules))
{
    link_row_.fill(-1);
    linkset_row_.fill(-1);
}

Console::~Console()
{
    shutdown();
}

void Console::bind(ListSink* links, ListSink* rx, ListSink* tx, ListSink* events, ListSink* clients,
                   ListSink* dpcs, ConsoleUi* ui)
{
    link_list_ = links;
    rx_list_ = rx;
    tx_list_ = tx;
    event_list_ = events;
    client_list_ = clients;
    dpc_list_ = dpcs;
    ui_ = ui;
}

LocalTime Console::now() const
{
    return env_.clock ? env_.clock() : local_time_now();
}
time_t Console::seconds() const
{
    return env_.seconds ? env_.seconds() : std::time(nullptr);
}

int Console::link_count() const
{
    if (server_ == nullptr)
        return 0;
    return std::min<int>(server_->ucLinkNum, kMaxLinks);
}

StartResult Console::start()
{
    // 5. Files closed, counters at 0.
    const std::string cwd = env_.current_directory.empty() ? current_directory() : env_.current_directory;
    log_folder_ = cwd + "/log";
    msu_file_ = std::make_unique<DailyMsuFile>(log_folder_, env_.file_date);

    // 6. The log folder.
    if (::mkdir(log_folder_.c_str(), 0777) != 0)
    {
        struct stat st
        {
        };
        if (!(errno == EEXIST && ::stat(log_folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            return {false, S(102), S(104), BoxIcon::Stop};
    }

    // 7. kvcfg.ini next to the program, else in the Windows folder.
    const std::string own =
        (env_.program_folder.empty() ? program_folder() : env_.program_folder) + "/kvcfg.ini";
    const std::string win =
        (env_.windows_folder.empty() ? windows_folder() : env_.windows_folder) + "/kvcfg.ini";
    if (readable(own))
        config_path_ = own;
    else if (readable(win))
        config_path_ = win;
    else
        return {false, format(S(103), "\\kvcfg.ini"), {}, BoxIcon::None};

    // 8. Settings.
    const char* ini = config_path_.c_str();
    settings_.tx_list_max = static_cast<int>(GetPrivateProfileIntA("Monitor", "TxMsuListMaxItem", 50, ini));
    settings_.rx_list_max = static_cast<int>(GetPrivateProfileIntA("Monitor", "RcvMsuListMaxItem", 50, ini));
    settings_.log_list_max = static_cast<int>(GetPrivateProfileIntA("Monitor", "ListLogMaxItem", 50, ini));
    settings_.config_as_gateway =
        static_cast<int>(GetPrivateProfileIntA("Monitor", "ConfigAsGateway", 0, ini));
    settings_.enable_watchdog = static_cast<int>(GetPrivateProfileIntA("Watchdog", "EnableWatchdog", 0, ini));

    // 9. The watchdog.
    if (settings_.enable_watchdog != 0)
    {
        settings_.port_address = GetPrivateProfileIntA("Watchdog", "PortAddress", 0, ini);
        settings_.port_value = GetPrivateProfileIntA("Watchdog", "PortValue", 0, ini);
        port_.PortAddress = settings_.port_address;
        port_.PortValue = settings_.port_value & 0xFF;
        watchdog_on_ = port_.PortAddress != 0 && port_.PortValue != 0 && watchdog_.WatchdogStart(&port_) != 0;
    }

    // 10. The engine library.
    std::string error;
    if (!libs_.LoadKvss7Dll(&error))
        return {false, error, {}, BoxIcon::None};

    // 11. The engine.
    if (libs_.ss7().StartSs7Svr() == 0)
    {
        const char* why = libs_.ss7().GetSs7ErrMsg();
        return {false, why ? why : "", {}, BoxIcon::None};
    }
    engine_started_ = true;
    OutputDebugStringA("\nSig-desk started successfully!\n");

    // 12. Gateway mode: the boards.
    if (settings_.config_as_gateway != 0)
    {
        if (!libs_.LoadKvkernDll(&error))
            return {false, error, {}, BoxIcon::None};
        enable_result_ = libs_.kern().KvdSys_EnableBoard();
        if (enable_result_ != 0)
        {
            char text[301] = {};
            libs_.kern().KvdSys_GetLastErrMsg(text);
            text[300] = '\0';
            return {false, text, {}, BoxIcon::None};
        }
    }

    // 13. The records.
    server_ = libs_.ss7().GetServerInfo();
    clients_ = libs_.ss7().GetClientInfo();
    links_ = libs_.ss7().GetSs7LinkInfo();
    linksets_ = libs_.ss7().GetLinkSetInfo();
    dpcs_ = libs_.ss7().GetDpcLinkInfo();
    if (server_ == nullptr)
        return {false, "GetServerInfo() = NULL", {}, BoxIcon::None};

    // 14. The views.
    InitLinkList();
    InitRxMsuList();
    InitTxMsuList();
    InitLinkEventList();
    InitClientList();
    InitDpcList();

    // 15. Show flags; 16. gateway button.
    server_->nShowRcvMsu = options_.show_received ? 1 : 0;
    server_->nShowSendMsu = options_.show_sent ? 1 : 0;
    if (ui_)
        ui_->enable_gateway_button(server_->nGatewayCapable != 0);
    return {};
}

void Console::shutdown()
{
    watchdog_.WatchdogStop(&port_);
    watchdog_on_ = watchdog_.running();
    if (enable_result_ == 0 && libs_.kern().KvdSys_DisableBoard)
        libs_.kern().KvdSys_DisableBoard();
    enable_result_ = -1;
    libs_.FreeKvkernDll();
    if (engine_started_ && libs_.ss7().CloseSs7Svr)
        libs_.ss7().CloseSs7Svr();
    const bool was_running = engine_started_ || libs_.kvss7_loaded();
    engine_started_ = false;
    server_ = nullptr;
    clients_ = nullptr;
    links_ = nullptr;
    linksets_ = nullptr;
    dpcs_ = nullptr;
    libs_.FreeKvss7Dll();
    if (was_running)
        OutputDebugStringA("Sig-desk closed\n");
    if (msu_file_)
        msu_file_->close();
}

// ---- views -----------------------------------------------------------------

void Console::InitLinkList()
{
    static const int widths[11] = {70, 90, 150, 60, 60, 90, 100, 60, 80, 80, 80};
    for (int c = 0; c < 11; ++c)
        link_list_->add_column(S(106 + c), widths[c]);
    const int links = link_count();
    const int list_rows = std::min<int>(server_->ucLinkNum, kMaxRows);
    for (int i = 0; i < list_rows; ++i)
        link_list_->insert_row(i, "");
    link_row_.fill(-1);
    linkset_row_.fill(-1);
    int r = 0;
    const int sets = std::min<int>(server_->ucLinkSetNum, kMaxLinkSets);
    for (int j = 0; j < sets && linksets_ != nullptr; ++j)
    {
        linkset_row_[j] = r;
        if (r < list_rows)
            link_list_->set_text(r, 0, format("%hu", static_cast<unsigned short>(j)));
        const int count = linksets_[j].nLinkNum;
        const int n = std::clamp(count, 0, SS7_LINKSET_MAX_LINKS);
        for (int k = 0; k < n; ++k)
        {
            const int link = linksets_[j].nLink[k];
            // A link number the list has no row for is left out.
            if (link < 0 || link >= links || r >= list_rows)
                continue;
            link_row_[link] = r++;
        }
    }
    const time_t t = seconds();
    for (int i = 0; i < links; ++i)
    {
        const int row = link_row_[i];
        if (row < 0)
            continue;
        const SS7_LINK_INFO& l = links_[i];
        link_list_->set_text(row, 2, format("%3d @ IP[%d]:PCM[%d]", i, l.ucIpNo, l.ucPcmNo));
        state_time_[i] = t;
        link_list_->set_text(row, 3, l.nConnected ? S(117) : "");
        shown_connected_[i] = l.nConnected;
        link_list_->set_text(row, 5, "");
        in_service_[i] = 0;
        link_list_->set_text(row, 7, "0");
        last_state_[i] = 0xFF;
        shown_sent_[i] = shown_rcv_[i] = shown_co_[i] = -1;
        shown_oos_[i] = 0xFF;
        link_list_->set_text(row, 4, "");
        mtp2_[i] = Mtp2Memory{};
    }
    event_rows_ = 0;
    if (ui_)
        ui_->set_server_address(dotted(server_->dwServerIp));
}

void Console::InitRxMsuList()
{
    rx_list_->add_column(S(121), 1600);
    rx_rows_ = 0;
}

void Console::InitTxMsuList()
{
    tx_list_->add_column(S(122), 1600);
    tx_rows_ = 0;
}

void Console::InitLinkEventList()
{
    event_list_->add_column("lnk# 状态 原因 处理机故障", 202);
    event_rows_ = 0;
}

void Console::InitClientList()
{
    client_list_->add_column(S(118), 36);
    client_list_->add_column(S(119), 110);
    client_list_->add_column(S(109), 36);
    client_rows_ = clients_ ? server_->ucClientNum : 0;
    for (int c = 0; c < client_rows_; ++c)
    {
        client_list_->insert_row(c, format("%d", c));
        client_list_->set_text(c, 1, dotted(clients_[c].dwClientIp));
        client_list_->set_text(c, 2, clients_[c].nConnected ? S(117) : S(120));
    }
}

void Console::InitDpcList()
{
    dpc_list_->add_column("DPC#", 40);
    dpc_list_->add_column(S(123), 65);
    dpc_list_->add_column(S(124), 64);
    dpc_list_->add_column(S(125), 140);
    dpc_rows_ = dpcs_ ? server_->ucDpcNum : 0;
    for (int d = 0; d < dpc_rows_; ++d)
    {
        const SS7_DPC_INFO& p = dpcs_[d];
        dpc_list_->insert_row(d, format("%hu", static_cast<unsigned short>(d)));
        dpc_list_->set_text(d, 1, point_code_text(p.ucPc, server_->nPcLength));
        dpc_list_->set_text(d, 2, "");
        std::string route;
        const int count = p.nLinkSetNum;
        const int n = std::clamp(count, 0, SS7_DPC_MAX_LINKSETS);
        for (int k = 0; k < n; ++k)
            route += k == 0 ? format("%d", p.nLinkSet[k]) : format(" + %d", p.nLinkSet[k]);
        dpc_list_->set_text(d, 3, route);
    }
}

std::string Console::state_time_text(time_t since) const
{
    long long s = static_cast<long long>(seconds() - since);
    if (s < 0)
        s = 0;
    const long long days = s / 86400, h = s / 3600 % 24, m = s / 60 % 60, sec = s % 60;
    if (days > 0)
        return format("%3lld:%02lld:%02lld:%02lld", days, h, m, sec);
    return format("%02lld:%02lld:%02lld", h, m, sec);
}

// ---- tick ------------------------------------------------------------------

void Console::on_tick()
{
    if (server_ == nullptr)
        return;
    // 1. The watchdog.
    if (watchdog_on_)
        watchdog_.WatchdogKick(&port_);
    // 2. Rollover of the daily file.
    const LocalTime t = now();
    if (options_.write_to_file && msu_file_->date_differs(t))
    {
        msu_file_->close();
        msu_file_->open(t);
    }
    // 3. Flush counter; 4. a new ten-minute slot.
    msu_file_->tick();
    msu_file_->follow_slot(t);
    // 5. The date and time texts.
    const std::string date = format("%02d/%02d/%02d", t.month, t.day, t.year % 100);
    const std::string time = format("%02d:%02d:%02d", t.hour, t.minute, t.second);
    // 6. 7. 8.
    tick_counter_ += 100;
    if (ui_)
    {
        ui_->enable_gateway_button(server_->nGatewayCapable != 0 &&
                                   server_->ucGatewayState == SS7_GATEWAY_SWITCHABLE);
        ui_->tray_step();
    }
    // 9. Counts and synchronisation.
    const int links = link_count();
    for (int i = 0; i < links; ++i)
    {
        const int row = link_row_[i];
        if (row < 0)
            continue;
        const SS7_LINK_INFO& l = links_[i];
        if (l.nSendMsu != shown_sent_[i])
        {
            shown_sent_[i] = l.nSendMsu;
            link_list_->set_text(row, 8, format("%d", l.nSendMsu));
        }
        if (l.nRcvMsu != shown_rcv_[i])
        {
            shown_rcv_[i] = l.nRcvMsu;
            link_list_->set_text(row, 9, format("%d", l.nRcvMsu));
        }
        if (l.nChangeoverMsu != shown_co_[i])
        {
            shown_co_[i] = l.nChangeoverMsu;
            link_list_->set_text(row, 10, format("%d", l.nChangeoverMsu));
        }
        if (shown_connected_[i] && l.ucOutOfSync != shown_oos_[i])
        {
            shown_oos_[i] = l.ucOutOfSync;
            link_list_->set_text(row, 4, l.ucOutOfSync ? S(127) : S(110));
        }
    }
    // 10. Every fifth tick: clients and links.
    if (tick_counter_ % 500 == 0)
    {
        for (int c = 0; c < client_rows_; ++c)
            client_list_->set_text(c, 2, clients_[c].nConnected ? S(117) : "000");
        const time_t now_s = seconds();
        for (int i = 0; i < links; ++i)
        {
            const int row = link_row_[i];
            if (row < 0)
                continue;
            const SS7_LINK_INFO& l = links_[i];
            if (l.nConnected != shown_connected_[i])
            {
                shown_connected_[i] = l.nConnected;
                if (l.nConnected)
                {
                    link_list_->set_text(row, 3, S(117));
                }
                else
                {
                    link_list_->set_text(row, 3, "111");
                    link_list_->set_text(row, 4, "222");
                    shown_oos_[i] = 0xFF;
                }
                state_time_[i] = now_s;
            }
            link_list_->set_text(row, 6, state_time_text(state_time_[i]));
        }
    }
    // 11. The display queue.
    drain(date, time, t);
    // 12. The clock.
    if (ui_)
        ui_->set_clock_text(time);
}

void Console::clear_lists()
{
    rx_list_->delete_all();
    tx_list_->delete_all();
    rx_rows_ = 0;
    tx_rows_ = 0;
}

bool Console::apply_options(const DisplayOptions& options)
{
    options_ = options;
    if (server_ != nullptr)
    {
        server_->nShowSendMsu = options.show_sent ? 1 : 0;
        server_->nShowRcvMsu = options.show_received ? 1 : 0;
    }
    if (options.write_to_file && msu_file_)
    {
        msu_file_->close();
        return msu_file_->open(now());
    }
    return true;
}

bool Console::gateway_switch()
{
    return libs_.ss7().GwSwitch && libs_.ss7().GwSwitch() != 0;
}

void Console::close_confirmed()
{
    if (libs_.ss7().GwSwitch)
        libs_.ss7().GwSwitch();
    // The 2000 ms wait blocks the timers: the watchdog is served through it
    // at the pace of timer 1, until the shutdown disarms it.
    constexpr int kWaitMs = 2000, kKickMs = 100;
    for (int waited = 0; waited < kWaitMs; waited += kKickMs)
    {
        if (watchdog_on_)
            watchdog_.WatchdogKick(&port_);
        if (env_.sleep)
            env_.sleep(kKickMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kKickMs));
    }
}

Retranslation Console::retranslate(const std::string& row, std::string* line) const
{
    return RetranslateRow(row, server_ ? server_->nPcLength : 24, options_, line);
}

int Console::WriteRunLog(const std::string& text)
{
    run_log_.push_back(text);
    const size_t limit = static_cast<size_t>(std::max(1, settings_.log_list_max));
    while (run_log_.size() > limit)
        run_log_.pop_front();
    return 0; // no run-log file is open
}

void Console::run_log(int id, ...)
{
    va_list ap;
    va_start(ap, id);
    std::string line = vformat(S(id), ap);
    va_end(ap);
    WriteRunLog(line);
}

// ---- drain -----------------------------------------------------------------

void Console::drain(const std::string& date, const std::string& time, const LocalTime& now)
{
    if (libs_.ss7().GetMsuQueue == nullptr)
        return;
    const char* D = date.c_str();
    const char* T = time.c_str();
    int word_link = 0;
    uint8_t* rec = nullptr;
    while (libs_.ss7().GetMsuQueue(&word_link, &rec))
    {
        if (rec == nullptr)
            continue;
        const int L = word_link & 0xFF;
        const uint8_t t = rec[0];
        const uint8_t s = rec[1];
        switch (t)
        {
        case 0:
            mtp2_state(rec, L, date, time);
            break;
        case 1:
            msu(rec, L, true, now, time);
            break;
        case 3:
            run_log(147, D, T, L);
            break;
        case 6:
            run_log(148, D, T, L);
            break;
        case 7:
            run_log(149, D, T, L);
            break;
        case 9:
            run_log(163, D, T, L, s);
            break;
        case 10:
            run_log(162, D, T, L, s);
            break;
        case 11:
        case 12:
            msu(rec, L, false, now, time);
            break;
        case 13:
            link_event(rec, L, date, time);
            break;
        case 16:
            run_log(152, D, T, rec[3], s, rec[2]);
            break;
        case 17:
            run_log(153, D, T, L, s, rec[2]);
            break;
        case 39:
            run_log(154, D, T, L);
            break;
        case 40:
            run_log(155, D, T, L);
            break;
        case 41:
        case 42:
            run_log(158, D, T, S(t == 41 ? 157 : 156), L, s);
            break;
        case 43:
        case 44:
            route_state(t, s, L, date, time);
            break;
        case 45:
            run_log(160, D, T, L);
            break;
        case 46:
            run_log(161, D, T, L);
            break;
        case 50:
            link_state(s, L);
            break;
        case 51:
            run_log(159, D, T, L, s);
            break;
        case 53:
            run_log(150, D, T, s, rec[2], rec[3], L);
            break;
        case 64:
            run_log(151, D, T, s, rec[2], rec[3], L);
            break;
        case 66:
            if (rec[2] != 0)
                run_log(164, D, T, s);
            else
                run_log(165, D, T, s);
            break;
        default:
            WriteRunLog(format("%s: ??? unexpected ucType=%d", T, t));
            break;
        }
    }
}

void Console::msu(const uint8_t* rec, int link, bool sent, const LocalTime& now, const std::string& time)
{
    unsigned& seq = sent ? sent_seq_ : rcv_seq_;
    const uint16_t length = static_cast<uint16_t>(rec[2] | rec[3] << 8);
    std::vector<uint8_t> msu(rec + 4, rec + 4 + length);
    Line line;
    line.appendf("%s %u %d#: ", time.c_str(), seq, link);
    ++seq;
    int made = 1;
    if (options_.auto_translate)
    {
        if (server_->nPcLength == 14)
        {
            std::vector<uint8_t> converted;
            if (ConvertMsuLabel14To24(msu, converted))
                msu.swap(converted);
        }
        made = TranslateMsu(static_cast<uint16_t>(msu.size()), msu.data(), line, options_);
    }
    else
    {
        AppendHex(static_cast<uint16_t>(msu.size()), msu.data(), line);
    }
    if (!made)
        return;
    ListSink* list = sent ? tx_list_ : rx_list_;
    int& rows = sent ? tx_rows_ : rx_rows_;
    const int max = sent ? settings_.tx_list_max : settings_.rx_list_max;
    if (rows >= max)
    {
        list->delete_all();
        rows = 0;
    }
    const bool show = sent ? options_.show_sent : options_.show_received;
    if (options_.write_to_file && show)
    {
        // An MSU too long for the record's length field is not written.
        std::vector<uint8_t> record = BuildMsuRecord(
            msu.data(), static_cast<uint16_t>(std::min<size_t>(msu.size(), 0xFFFF)), sent ? 1 : 0, now, link);
        if (!record.empty() && msu.size() <= kMaxRecordMsu)
            msu_file_->write(record, now);
    }
    list->insert_row(rows, line.str());
    list->ensure_visible(rows);
    ++rows;
}

void Console::mtp2_state(const uint8_t* rec, int link, const std::string& date, const std::string& time)
{
    if (link >= kMaxRows)
        return; // beyond the console's tables
    Mtp2Memory& m = mtp2_[link];
    const uint16_t w0 = word(rec, 0), w1 = word(rec, 1), w2 = word(rec, 2), w3 = word(rec, 3),
                   w4 = word(rec, 4), w5 = word(rec, 5);
    std::string x;
    if (w0 != m.start)
    {
        m.start = w0;
        if (w0 == 1)
            x += w1 == 0 ? S(128) : w1 == 1 ? S(129) : format("??%d??", w1);
        else if (w0 == 2)
            x += S(130);
    }
    if (w2 != m.outage)
    {
        m.outage = w2;
        x += w2 == 0 ? S(131) : w2 == 1 ? S(132) : format("??%d??", w2);
    }
    if (w3 != m.normal_co)
    {
        m.normal_co = w3;
        x += w3 == 1 ? format(S(133), w5) : w3 == 0 ? S(134) : format("??%d??", w3);
    }
    if (w4 != m.emergency_co)
    {
        m.emergency_co = w4;
        x += w4 == 1 ? S(135) : w4 == 0 ? S(136) : format("??%d??", w4);
    }
    if (!x.empty())
        run_log(137, date.c_str(), time.c_str(), link, x.c_str());
}

void Console::link_event(const uint8_t* rec, int link, const std::string& date, const std::string& time)
{
    if (link < link_count())
        state_time_[link] = seconds();
    const std::string line =
        format("%d#:  %2x   %2x    %2x ", link, word(rec, 0), word(rec, 1), word(rec, 2));
    if (event_rows_ >= kLinkEventMaxRows)
    {
        event_list_->delete_all();
        event_rows_ = 0;
    }
    event_list_->insert_row(event_rows_, line);
    event_list_->ensure_visible(event_rows_);
    ++event_rows_;
    WriteRunLog(format("%s %s: %s", date.c_str(), time.c_str(), line.c_str()));
}

void Console::route_state(uint8_t type, uint8_t sub, int link, const std::string& date,
                          const std::string& time)
{
    const bool available = type == 43;
    if (link == 1)
    {
        WriteRunLog(format(S(144), date.c_str(), time.c_str(), static_cast<unsigned short>(sub)) +
                    S(available ? 145 : 146));
        if (sub < dpc_rows_)
            dpc_list_->set_text(sub, 2, S(available ? 142 : 138));
    }
    else if (link == 0)
    {
        if (sub < kMaxLinkSets && linkset_row_[sub] >= 0 && linkset_row_[sub] < link_list_->row_count())
            link_list_->set_text(linkset_row_[sub], 1, S(available ? 142 : 138));
    }
}

void Console::link_state(uint8_t s, int link)
{
    if (link >= link_count())
        return; // no row and no tables for it
    if (s == 5 && last_state_[link] != 6)
    {
        ++in_service_[link];
        if (link_row_[link] >= 0)
            link_list_->set_text(link_row_[link], 7, format("%d", in_service_[link]));
    }
    last_state_[link] = s;
    if (link_row_[link] < 0)
        return;
    std::string text;
    switch (s)
    {
    case 0:
        break;
    case 1:
        text = S(138);
        break;
    case 2:
        text = S(139);
        break;
    case 3:
        text = S(140);
        break;
    case 4:
        text = S(141);
        break;
    case 5:
        text = S(142);
        break;
    case 6:
        text = S(143);
        break;
    default:
        text = format("?%u", s);
        break;
    }
    link_list_->set_text(link_row_[link], 5, text);
}

} // namespace sigdesk
