// The console without widgets: settings, start-up sequence, status views,
// timer tick, display-queue drain, display options, shutdown. The dialog
// binds it to controls through ListSink (one per list view) and ConsoleUi.
#pragma once

#include "sigdesk/engine_api.h"
#include "sigdesk/msu_file.h"
#include "sigdesk/translator.h"
#include "sigdesk/watchdog_control.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sigdesk
{

// One report-view list.
class ListSink
{
  public:
    virtual ~ListSink() = default;
    virtual void add_column(const std::string& title, int width) = 0;
    virtual void insert_row(int row, const std::string& text) = 0;
    virtual void set_text(int row, int column, const std::string& text) = 0;
    virtual void delete_all() = 0;
    virtual void ensure_visible(int row) = 0;
    virtual int row_count() const = 0;
};

// A list kept in memory (tests; also what a view mirrors).
class ListModel : public ListSink
{
  public:
    struct Column
    {
        std::string title;
        int width;
    };
    void add_column(const std::string& title, int width) override { columns.push_back({title, width}); }
    void insert_row(int row, const std::string& text) override;
    void set_text(int row, int column, const std::string& text) override;
    void delete_all() override { rows.clear(); }
    void ensure_visible(int row) override { visible = row; }
    int row_count() const override { return static_cast<int>(rows.size()); }
    std::string cell(int row, int column) const;

    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
    int visible = -1;
};

enum class BoxIcon
{
    None,
    Stop,
    Exclamation,
    Information
};

class ConsoleUi
{
  public:
    virtual ~ConsoleUi() = default;
    virtual void message_box(const std::string& text, const std::string& caption, BoxIcon icon) = 0;
    virtual void set_server_address(const std::string& text) = 0;
    virtual void enable_gateway_button(bool enable) = 0;
    virtual void set_clock_text(const std::string& text) = 0;
    // Called on every tick of the console's timer, after the gateway button:
    // the tray icon's blink step, or a new try to add the icon.
    virtual void tray_step() = 0;
};

struct Settings
{
    int tx_list_max = 50;
    int rx_list_max = 50;
    int log_list_max = 50;
    int config_as_gateway = 0;
    int enable_watchdog = 0;
    uint32_t port_address = 0;
    uint32_t port_value = 0;
};

// Where the console finds its folders; the defaults are the platform's.
struct Environment
{
    std::string current_directory;      // empty: GetCurrentDirectoryA
    std::string program_folder;         // empty: folder of GetModuleFileNameA
    std::string windows_folder;         // empty: GetWindowsDirectoryA
    std::function<LocalTime()> clock;   // local time; default local_time_now
    std::function<time_t()> seconds;    // for state times; default time()
    DailyMsuFile::FileDateFn file_date; // see DailyMsuFile
    std::function<void(int ms)> sleep;  // the wait at close; default sleeps
};

struct StartResult
{
    bool ok = true;
    std::string text;    // shown when !ok
    std::string caption; // empty: the program's name
    BoxIcon icon = BoxIcon::None;
};

// Icons of the tray: 128 program, 139/140 blinking, 134 all in service.
class TrayBlinker
{
  public:
    // Returns the icon to show now, or 0 for no change.
    int step(int links_in_service, int link_count);
    void reset() { last_shown_ = 0; }

  private:
    unsigned counter_ = 0;
    int last_shown_ = 0;
};

class Console
{
  public:
    static constexpr int kMaxLinks = 16;
    static constexpr int kMaxRows = 96;
    static constexpr int kMaxLinkSets = 48;
    static constexpr int kLinkEventMaxRows = 200;

    Console(ModuleOps modules, Environment env);
    ~Console();

    // The lists, in the order of the window: 1001, 1004, 1005, 1006, 1013, 1020.
    void bind(ListSink* links, ListSink* rx, ListSink* tx, ListSink* events, ListSink* clients,
              ListSink* dpcs, ConsoleUi* ui);

    // Steps 5 to 16 of the dialog's initialisation. A failure comes back as
    // the text to show; the caller then ends the program (and shutdown()
    // undoes what was started).
    StartResult start();
    // OnDestroy's work: watchdog, boards, engine, files.
    void shutdown();

    // One timer tick (both timers).
    void on_tick();
    // Button 1031.
    void clear_lists();
    // OK of dialog 144 with the new options: false when the daily file could
    // not be opened (the caller shows strings 179 and 180).
    bool apply_options(const DisplayOptions& options);
    // Button 1019: false when the switch failed (string 178).
    bool gateway_switch();
    // Close confirmed: GwSwitch (result ignored) and the 2000 ms wait, during
    // which the watchdog is kicked every 100 ms.
    void close_confirmed();

    // Re-translation of a row of list 1004 or 1005.
    Retranslation retranslate(const std::string& row, std::string* line) const;

    // Run-log lines, kept in memory only (no run-log file is opened):
    // the newest ListLogMaxItem lines.
    int WriteRunLog(const std::string& text);
    const std::deque<std::string>& run_log() const { return run_log_; }

    const Settings& settings() const { return settings_; }
    const DisplayOptions& options() const { return options_; }
    bool watchdog_on() const { return watchdog_on_; }
    const WATCHDOG_PORT& watchdog_port() const { return port_; }
    int enable_result() const { return enable_result_; }
    bool engine_started() const { return engine_started_; }
    const Libraries& libraries() const { return libs_; }
    SS7_SERVER_INFO* server() const { return server_; }
    const std::string& config_path() const { return config_path_; }
    DailyMsuFile* msu_file() { return msu_file_.get(); }
    int link_count() const;
    TrayBlinker& tray() { return tray_; }
    // The drain alone (on_tick runs it), with the texts D and T.
    void drain(const std::string& date, const std::string& time, const LocalTime& now);

  private:
    void InitLinkList();
    void InitRxMsuList();
    void InitTxMsuList();
    void InitLinkEventList();
    void InitClientList();
    void InitDpcList();
    void msu(const uint8_t* rec, int link, bool sent, const LocalTime& now, const std::string& time);
    void mtp2_state(const uint8_t* rec, int link, const std::string& date, const std::string& time);
    void link_event(const uint8_t* rec, int link, const std::string& date, const std::string& time);
    void route_state(uint8_t type, uint8_t sub, int link, const std::string& date, const std::string& time);
    void link_state(uint8_t sub, int link);
    void run_log(int id, ...);
    std::string state_time_text(time_t since) const;
    LocalTime now() const;
    time_t seconds() const;

    Environment env_;
    Libraries libs_;
    Settings settings_;
    DisplayOptions options_;
    std::string config_path_;
    std::string log_folder_;
    std::unique_ptr<DailyMsuFile> msu_file_;
    WatchdogControl watchdog_;
    WATCHDOG_PORT port_{};
    bool watchdog_on_ = false;
    bool engine_started_ = false;
    int enable_result_ = -1;

    SS7_SERVER_INFO* server_ = nullptr;
    SS7_CLIENT_INFO* clients_ = nullptr;
    SS7_LINK_INFO* links_ = nullptr;
    SS7_LINKSET_INFO* linksets_ = nullptr;
    SS7_DPC_INFO* dpcs_ = nullptr;

    ListSink* link_list_ = nullptr;
    ListSink* rx_list_ = nullptr;
    ListSink* tx_list_ = nullptr;
    ListSink* event_list_ = nullptr;
    ListSink* client_list_ = nullptr;
    ListSink* dpc_list_ = nullptr;
    ConsoleUi* ui_ = nullptr;
    int rx_rows_ = 0, tx_rows_ = 0, event_rows_ = 0;
    int client_rows_ = 0, dpc_rows_ = 0;

    // Per-link tables.
    std::array<int, kMaxRows> link_row_{};
    std::array<int, kMaxLinkSets> linkset_row_{};
    std::array<int32_t, kMaxRows> shown_sent_{}, shown_rcv_{}, shown_co_{};
    std::array<uint8_t, kMaxRows> shown_oos_{};
    std::array<int32_t, kMaxRows> shown_connected_{};
    std::array<time_t, kMaxLinks> state_time_{};
    std::array<uint16_t, kMaxLinks> in_service_{};
    std::array<uint8_t, kMaxLinks> last_state_{};
    struct Mtp2Memory
    {
        uint16_t start = 0, outage = 0, normal_co = 0, emergency_co = 0;
    };
    std::array<Mtp2Memory, kMaxRows> mtp2_{};

    unsigned sent_seq_ = 0, rcv_seq_ = 0;
    unsigned tick_counter_ = 0;
    std::deque<std::string> run_log_;
    TrayBlinker tray_;
};

} // namespace sigdesk
