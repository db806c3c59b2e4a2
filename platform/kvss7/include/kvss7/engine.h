// The stand-in SS7 server behind the "Kvss7" exports: a network of links,
// link sets, destinations and clients read from a settings file, links that
// align and come into service, link tests, and a generated stream of call
// flows (TUP and ISUP), circuit-group and management messages, in both
// directions, queued for display.
//
// Time is the caller's: advance_to(ms) runs everything due up to that time,
// so tests drive the engine step by step. The exported library drives it
// from the monotonic clock on every queue read.
//
// The records (server(), links(), linksets(), dpcs(), clients()) are arrays
// of the limits below, made with the engine: they stay where they are for the
// engine's life, and every start fills them in place. An engine is not
// thread-safe; the exported library serialises its callers.
//
// Settings (an INI file; every key optional):
//   [Server]  IpAddress=a.b.c.d  PointCodeLength=24|14  LocalPc=n.c.m (24) or
//             a number (14)  GatewayCapable=0|1  AlignTime=ms  TrafficInterval=ms
//             (0: no traffic)  SltmInterval=ms  FlapInterval=ms (0: links never
//             fail)  Seed=n  LinkCount  LinkSetCount  DpcCount  ClientCount
//   [Link<i>]    Unit  Pcm  LinkSet
//   [LinkSet<i>] (no keys needed)
//   [Dpc<i>]     PointCode  LinkSets=0,1,...
//   [Client<i>]  IpAddress
#pragma once

#include "kvss7/kvss7.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kvss7
{

struct LinkConfig
{
    int unit = 0;
    int pcm = 0;
    int linkset = 0;
};
struct DpcConfig
{
    uint32_t pc = 0;
    std::vector<int> linksets;
};
struct Config
{
    uint32_t server_ip = 0x0A00A8C0; // 192.168.0.10
    int pc_length = 24;
    uint32_t local_pc = 0x010101;
    bool gateway_capable = true;
    uint32_t align_ms = 3000;
    uint32_t traffic_ms = 1500;
    uint32_t sltm_ms = 30000;
    uint32_t flap_ms = 0;
    uint32_t seed = 1;
    int linkset_count = 2;
    std::vector<LinkConfig> links;
    std::vector<DpcConfig> dpcs;
    std::vector<uint32_t> clients;

    // The built-in network: four links in two link sets, three destinations,
    // two clients.
    static Config defaults();
    // Reads an INI text; keys not given keep the built-in values.
    static Config parse(const std::string& ini_text);
};

// Limits of the records.
constexpr int kMaxLinks = 16;
constexpr int kMaxLinkSets = 16;
constexpr int kMaxDpcs = 32;
constexpr int kMaxClients = 16;
constexpr size_t kMaxQueued = 20000;

class Engine
{
  public:
    explicit Engine(Config config);

    // Checks the configuration and brings the server up at time now_ms, as
    // a new engine would; false with the reason in error_text().
    bool start(uint64_t now_ms);
    void close();
    // The settings of the next start; ignored while running.
    void configure(Config config);
    bool running() const { return running_; }
    const char* error_text() const { return error_.c_str(); }

    void advance_to(uint64_t now_ms);
    // Takes the next display record; it stays valid until the next call.
    bool pop(int* link, uint8_t** record);
    // Switches the gateway; 0 when it cannot be switched now.
    int gw_switch();

    SS7_SERVER_INFO* server() { return &server_; }
    SS7_LINK_INFO* links() { return links_.data(); }
    SS7_LINKSET_INFO* linksets() { return linksets_.data(); }
    SS7_DPC_INFO* dpcs() { return dpcs_.data(); }
    SS7_CLIENT_INFO* clients() { return clients_.data(); }

    // Inner state, for tests.
    int link_state(int link) const { return link_state_[link]; }
    size_t queued() const { return queue_.size(); }
    uint64_t now() const { return now_; }

    // Encodes a routing label in the engine's point-code length:
    // 24 bits: SIO, DPC (3), OPC (3), sls; 14 bits: SIO, 4-byte label.
    std::vector<uint8_t> label(uint8_t sio, uint32_t dpc, uint32_t opc, uint8_t sls) const;
    // TUP label with its 12-bit circuit code.
    std::vector<uint8_t> tup_label(uint8_t sio, uint32_t dpc, uint32_t opc, uint16_t cic) const;

  private:
    struct Call
    {
        int step = 0;
        int kind = 0; // 0 TUP call, 1 ISUP call, 2 ISUP group, 3 TUP group
        bool outgoing = true;
        int dpc = 0;
        uint16_t cic = 0;
        std::string called, calling;
    };

    void at(uint64_t when, std::function<void()> fn);
    void push(uint8_t type, uint8_t sub, int link, const std::vector<uint8_t>& payload);
    void push_words(uint8_t type, uint8_t sub, int link, std::initializer_list<uint16_t> words);
    void send_msu(int link, bool outgoing, const std::vector<uint8_t>& msu);
    void set_link_state(int link, int state);
    void link_up(int link);
    void link_fail(int link);
    void begin_alignment(int link);
    void update_routes();
    void sltm(int link);
    void traffic_step();
    int pick_link(int dpc);
    uint32_t rnd();
    std::string digits(int n);

    Config cfg_;
    bool running_ = false;
    std::string error_;
    uint64_t now_ = 0;
    uint64_t start_ = 0;
    std::multimap<uint64_t, std::function<void()>> timers_;
    std::deque<std::pair<int, std::vector<uint8_t>>> queue_;
    std::vector<uint8_t> current_;
    uint32_t rng_ = 1;

    SS7_SERVER_INFO server_{};
    std::vector<SS7_LINK_INFO> links_;
    std::vector<SS7_LINKSET_INFO> linksets_;
    std::vector<SS7_DPC_INFO> dpcs_;
    std::vector<SS7_CLIENT_INFO> clients_;
    std::vector<int> link_state_;
    std::vector<bool> linkset_up_;
    std::vector<bool> dpc_up_;
    int flap_next_ = 0;
    int call_count_ = 0;
    Call call_;
    uint8_t gw_restore_state_ = 0;
};

} // namespace kvss7
