// The stand-in SS7 server; see kvss7/engine.h.
#include "kvss7/engine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kvss7
{

namespace
{

using Bytes = std::vector<uint8_t>;

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

using Ini = std::map<std::string, std::map<std::string, std::string>>;

Ini parse_ini(const std::string& text)
{
    Ini ini;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line))
    {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']')
        {
            section = lower(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        ini[section][lower(trim(line.substr(0, eq)))] = trim(line.substr(eq + 1));
    }
    return ini;
}

const std::string* lookup(const Ini& ini, const std::string& section, const std::string& key)
{
    auto s = ini.find(lower(section));
    if (s == ini.end())
        return nullptr;
    auto k = s->second.find(lower(key));
    return k == s->second.end() ? nullptr : &k->second;
}

long get_int(const Ini& ini, const std::string& section, const std::string& key, long def)
{
    const std::string* v = lookup(ini, section, key);
    if (v == nullptr || v->empty())
        return def;
    char* end = nullptr;
    long n = std::strtol(v->c_str(), &end, 0);
    return end == v->c_str() ? def : n;
}

// "a.b.c.d" -> lowest byte first.
bool parse_ip(const std::string& s, uint32_t* ip)
{
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(s.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 ||
        c > 255 || d > 255)
        return false;
    *ip = a | b << 8 | c << 16 | d << 24;
    return true;
}

// A point code as "x.y.z" (24 bits: 8.8.8; 14 bits: 3.8.3) or a number.
bool parse_pc(const std::string& s, int bits, uint32_t* pc)
{
    unsigned x, y, z;
    char tail;
    if (std::sscanf(s.c_str(), "%u.%u.%u%c", &x, &y, &z, &tail) == 3)
    {
        if (bits == 14)
        {
            if (x > 7 || y > 255 || z > 7)
                return false;
            *pc = x << 11 | y << 3 | z;
        }
        else
        {
            if (x > 255 || y > 255 || z > 255)
                return false;
            *pc = x << 16 | y << 8 | z;
        }
        return true;
    }
    char* end = nullptr;
    unsigned long n = std::strtoul(s.c_str(), &end, 0);
    if (end == s.c_str() || *end != '\0')
        return false;
    if (n >= (1ul << bits))
        return false;
    *pc = static_cast<uint32_t>(n);
    return true;
}

void put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// BCD digits, low nibble first; an odd count leaves a filler of 0.
void put_digits(Bytes& b, const std::string& d)
{
    for (size_t i = 0; i < d.size(); i += 2)
    {
        uint8_t lo = static_cast<uint8_t>(d[i] - '0');
        uint8_t hi = i + 1 < d.size() ? static_cast<uint8_t>(d[i + 1] - '0') : 0;
        b.push_back(static_cast<uint8_t>(lo | hi << 4));
    }
}

void append(Bytes& a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
}

} // namespace

Config Config::defaults()
{
    Config c;
    c.links = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    c.linkset_count = 2;
    c.dpcs = {{0x020202, {0}}, {0x030303, {1}}, {0x040404, {0, 1}}};
    c.clients = {0x1400A8C0, 0x1500A8C0}; // 192.168.0.20, .21
    return c;
}

Config Config::parse(const std::string& ini_text)
{
    Config c = defaults();
    const Ini ini = parse_ini(ini_text);
    if (const std::string* v = lookup(ini, "Server", "IpAddress"))
        parse_ip(*v, &c.server_ip);
    c.pc_length = get_int(ini, "Server", "PointCodeLength", 24) == 14 ? 14 : 24;
    if (c.pc_length == 14)
    {
        // The built-in point codes of the 24-bit plan do not fit.
        c.local_pc = 0x0101;
        c.dpcs = {{0x0202, {0}}, {0x0303, {1}}, {0x0404, {0, 1}}};
    }
    if (const std::string* v = lookup(ini, "Server", "LocalPc"))
        parse_pc(*v, c.pc_length, &c.local_pc);
    c.gateway_capable = get_int(ini, "Server", "GatewayCapable", 1) != 0;
    c.align_ms = static_cast<uint32_t>(std::max(0L, get_int(ini, "Server", "AlignTime", c.align_ms)));
    c.traffic_ms =
        static_cast<uint32_t>(std::max(0L, get_int(ini, "Server", "TrafficInterval", c.traffic_ms)));
    c.sltm_ms = static_cast<uint32_t>(std::max(0L, get_int(ini, "Server", "SltmInterval", c.sltm_ms)));
    c.flap_ms = static_cast<uint32_t>(std::max(0L, get_int(ini, "Server", "FlapInterval", c.flap_ms)));
    c.seed = static_cast<uint32_t>(get_int(ini, "Server", "Seed", c.seed));

    long links = get_int(ini, "Server", "LinkCount", -1);
    if (links >= 0)
    {
        c.links.assign(static_cast<size_t>(std::min<long>(links, 255)), LinkConfig{});
        for (size_t i = 0; i < c.links.size(); ++i)
            c.links[i] =
                LinkConfig{static_cast<int>(i / 2), static_cast<int>(i % 2), static_cast<int>(i / 2)};
    }
    for (size_t i = 0; i < c.links.size(); ++i)
    {
        const std::string sec = "Link" + std::to_string(i);
        c.links[i].unit = static_cast<int>(get_int(ini, sec, "Unit", c.links[i].unit));
        c.links[i].pcm = static_cast<int>(get_int(ini, sec, "Pcm", c.links[i].pcm));
        c.links[i].linkset = static_cast<int>(get_int(ini, sec, "LinkSet", c.links[i].linkset));
    }
    c.linkset_count = static_cast<int>(get_int(ini, "Server", "LinkSetCount", c.linkset_count));

    long dpcs = get_int(ini, "Server", "DpcCount", -1);
    if (dpcs >= 0)
    {
        c.dpcs.assign(static_cast<size_t>(std::min<long>(dpcs, 255)), DpcConfig{});
        for (size_t i = 0; i < c.dpcs.size(); ++i)
            c.dpcs[i] =
                DpcConfig{static_cast<uint32_t>(i + 2), {static_cast<int>(i) % std::max(1, c.linkset_count)}};
    }
    for (size_t i = 0; i < c.dpcs.size(); ++i)
    {
        const std::string sec = "Dpc" + std::to_string(i);
        if (const std::string* v = lookup(ini, sec, "PointCode"))
            parse_pc(*v, c.pc_length, &c.dpcs[i].pc);
        if (const std::string* v = lookup(ini, sec, "LinkSets"))
        {
            c.dpcs[i].linksets.clear();
            std::istringstream in(*v);
            std::string item;
            while (std::getline(in, item, ','))
                if (!trim(item).empty())
                    c.dpcs[i].linksets.push_back(std::atoi(trim(item).c_str()));
        }
    }
    long clients = get_int(ini, "Server", "ClientCount", -1);
    if (clients >= 0)
    {
        c.clients.assign(static_cast<size_t>(std::min<long>(clients, 255)), 0);
        for (size_t i = 0; i < c.clients.size(); ++i)
            c.clients[i] = 0x0000A8C0u | static_cast<uint32_t>(20 + i) << 24;
    }
    for (size_t i = 0; i < c.clients.size(); ++i)
        if (const std::string* v = lookup(ini, "Client" + std::to_string(i), "IpAddress"))
            parse_ip(*v, &c.clients[i]);
    return c;
}

Engine::Engine(Config config)
    : cfg_(std::move(config)), links_(kMaxLinks), linksets_(kMaxLinkSets), dpcs_(kMaxDpcs),
      clients_(kMaxClients)
{
}

void Engine::configure(Config config)
{
    if (!running_)
        cfg_ = std::move(config);
}

bool Engine::start(uint64_t now_ms)
{
    if (running_)
        return true;
    error_.clear();
    char text[200];
    const int nlinks = static_cast<int>(cfg_.links.size());
    if (nlinks > kMaxLinks)
    {
        std::snprintf(text, sizeof text, "Kvss7: %d signalling links configured, at most %d", nlinks,
                      kMaxLinks);
        error_ = text;
        return false;
    }
    if (cfg_.linkset_count < 0 || cfg_.linkset_count > kMaxLinkSets)
    {
        std::snprintf(text, sizeof text, "Kvss7: %d link sets configured, at most %d", cfg_.linkset_count,
                      kMaxLinkSets);
        error_ = text;
        return false;
    }
    if (static_cast<int>(cfg_.dpcs.size()) > kMaxDpcs || static_cast<int>(cfg_.clients.size()) > kMaxClients)
    {
        error_ = "Kvss7: too many destinations or clients configured";
        return false;
    }
    for (int i = 0; i < nlinks; ++i)
    {
        if (cfg_.links[i].linkset < 0 || cfg_.links[i].linkset >= cfg_.linkset_count)
        {
            std::snprintf(text, sizeof text, "Kvss7: link %d belongs to link set %d, which is not configured",
                          i, cfg_.links[i].linkset);
            error_ = text;
            return false;
        }
    }
    for (size_t d = 0; d < cfg_.dpcs.size(); ++d)
        for (int ls : cfg_.dpcs[d].linksets)
            if (ls < 0 || ls >= cfg_.linkset_count)
            {
                std::snprintf(text, sizeof text,
                              "Kvss7: destination %zu routes over link set %d, which is not configured", d,
                              ls);
                error_ = text;
                return false;
            }

    now_ = start_ = now_ms;
    rng_ = cfg_.seed ? cfg_.seed : 1;
    server_ = SS7_SERVER_INFO{};
    server_.dwServerIp = cfg_.server_ip;
    server_.nGatewayCapable = cfg_.gateway_capable ? 1 : 0;
    server_.ucGatewayState = cfg_.gateway_capable ? SS7_GATEWAY_SWITCHABLE : 0;
    server_.ucLinkNum = static_cast<uint8_t>(nlinks);
    server_.ucClientNum = static_cast<uint8_t>(cfg_.clients.size());
    server_.ucLinkSetNum = static_cast<uint8_t>(cfg_.linkset_count);
    server_.ucDpcNum = static_cast<uint8_t>(cfg_.dpcs.size());
    server_.nPcLength = cfg_.pc_length;

    // The record arrays keep their storage: a program reads them in place.
    std::fill(links_.begin(), links_.end(), SS7_LINK_INFO{});
    link_state_.assign(links_.size(), 0);
    for (int i = 0; i < nlinks; ++i)
    {
        links_[i].ucIpNo = static_cast<uint8_t>(cfg_.links[i].unit);
        links_[i].ucPcmNo = static_cast<uint8_t>(cfg_.links[i].pcm);
        links_[i].ucOutOfSync = 1;
    }
    std::fill(linksets_.begin(), linksets_.end(), SS7_LINKSET_INFO{});
    linkset_up_.assign(linksets_.size(), false);
    for (int i = 0; i < nlinks; ++i)
    {
        SS7_LINKSET_INFO& ls = linksets_[cfg_.links[i].linkset];
        if (ls.nLinkNum < SS7_LINKSET_MAX_LINKS)
            ls.nLink[ls.nLinkNum++] = i;
    }
    std::fill(dpcs_.begin(), dpcs_.end(), SS7_DPC_INFO{});
    dpc_up_.assign(dpcs_.size(), false);
    for (size_t d = 0; d < cfg_.dpcs.size(); ++d)
    {
        dpcs_[d].ucPc[0] = static_cast<uint8_t>(cfg_.dpcs[d].pc);
        dpcs_[d].ucPc[1] = static_cast<uint8_t>(cfg_.dpcs[d].pc >> 8);
        dpcs_[d].ucPc[2] = static_cast<uint8_t>(cfg_.dpcs[d].pc >> 16);
        for (int ls : cfg_.dpcs[d].linksets)
            if (dpcs_[d].nLinkSetNum < SS7_DPC_MAX_LINKSETS)
                dpcs_[d].nLinkSet[dpcs_[d].nLinkSetNum++] = ls;
    }
    std::fill(clients_.begin(), clients_.end(), SS7_CLIENT_INFO{});
    for (size_t c = 0; c < cfg_.clients.size(); ++c)
        clients_[c].dwClientIp = cfg_.clients[c];

    queue_.clear();
    timers_.clear();
    flap_next_ = 0;
    call_count_ = 0;
    call_ = Call{};
    gw_restore_state_ = 0;
    running_ = true;

    for (size_t c = 0; c < cfg_.clients.size(); ++c)
        at(now_ + 200 * (c + 1),
           [this, c]
           {
               clients_[c].nConnected = 1;
               push(SS7Q_CLIENT_CONNECTED, 0, static_cast<int>(c), {});
           });
    for (int i = 0; i < nlinks; ++i)
        at(now_ + 100 + 50 * static_cast<uint64_t>(i),
           [this, i]
           {
               links_[i].nConnected = 1;
               push(SS7Q_LINK_CONNECTED, 0, i, {});
               begin_alignment(i);
           });
    if (cfg_.traffic_ms > 0)
        at(now_ + cfg_.align_ms + 500 + cfg_.traffic_ms, [this] { traffic_step(); });
    if (cfg_.flap_ms > 0 && nlinks > 0)
        at(now_ + cfg_.flap_ms,
           [this]
           {
               link_fail(flap_next_);
               flap_next_ = (flap_next_ + 1) % static_cast<int>(cfg_.links.size());
           });
    return true;
}

void Engine::close()
{
    running_ = false;
    timers_.clear();
    queue_.clear();
}

void Engine::at(uint64_t when, std::function<void()> fn)
{
    timers_.emplace(when, std::move(fn));
}

void Engine::advance_to(uint64_t now_ms)
{
    if (!running_)
        return;
    while (!timers_.empty() && timers_.begin()->first <= now_ms)
    {
        auto it = timers_.begin();
        now_ = std::max(now_, it->first);
        auto fn = std::move(it->second);
        timers_.erase(it);
        fn();
        if (!running_)
            return;
    }
    now_ = std::max(now_, now_ms);
}

bool Engine::pop(int* link, uint8_t** record)
{
    if (queue_.empty())
        return false;
    current_ = std::move(queue_.front().second);
    int l = queue_.front().first;
    queue_.pop_front();
    if (link)
        *link = l;
    if (record)
        *record = current_.data();
    return true;
}

int Engine::gw_switch()
{
    if (!running_ || !server_.nGatewayCapable || server_.ucGatewayState != SS7_GATEWAY_SWITCHABLE)
        return 0;
    // The switch-over takes a second, during which it cannot be repeated.
    server_.ucGatewayState = 1;
    at(now_ + 1000, [this] { server_.ucGatewayState = SS7_GATEWAY_SWITCHABLE; });
    return 1;
}

void Engine::push(uint8_t type, uint8_t sub, int link, const std::vector<uint8_t>& payload)
{
    if (queue_.size() >= kMaxQueued)
        return; // the display falls behind: newest records are dropped
    Bytes rec{type, sub};
    append(rec, payload);
    queue_.emplace_back(link, std::move(rec));
}

void Engine::push_words(uint8_t type, uint8_t sub, int link, std::initializer_list<uint16_t> words)
{
    Bytes payload;
    for (uint16_t w : words)
        put16(payload, w);
    push(type, sub, link, payload);
}

void Engine::send_msu(int link, bool outgoing, const std::vector<uint8_t>& msu)
{
    if (outgoing)
        ++links_[link].nSendMsu;
    else
        ++links_[link].nRcvMsu;
    const bool show = outgoing ? server_.nShowSendMsu != 0 : server_.nShowRcvMsu != 0;
    if (!show)
        return;
    Bytes payload;
    put16(payload, static_cast<uint16_t>(msu.size()));
    append(payload, msu);
    push(outgoing ? SS7Q_MSU_SENT : SS7Q_MSU_RECEIVED, 0, link, payload);
}

std::vector<uint8_t> Engine::label(uint8_t sio, uint32_t dpc, uint32_t opc, uint8_t sls) const
{
    Bytes b{sio};
    if (cfg_.pc_length == 14)
    {
        uint32_t l = (dpc & 0x3FFF) | (opc & 0x3FFF) << 14 | static_cast<uint32_t>(sls & 0x0F) << 28;
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(l >> (8 * i)));
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            b.push_back(static_cast<uint8_t>(dpc >> (8 * i)));
        for (int i = 0; i < 3; ++i)
            b.push_back(static_cast<uint8_t>(opc >> (8 * i)));
        b.push_back(sls);
    }
    return b;
}

std::vector<uint8_t> Engine::tup_label(uint8_t sio, uint32_t dpc, uint32_t opc, uint16_t cic) const
{
    if (cfg_.pc_length == 14)
    {
        // The circuit code's low 4 bits take the SLS field, the next 8 bits
        // the following byte.
        Bytes b = label(sio, dpc, opc, static_cast<uint8_t>(cic & 0x0F));
        b.push_back(static_cast<uint8_t>(cic >> 4));
        return b;
    }
    Bytes b = label(sio, dpc, opc, static_cast<uint8_t>(cic));
    b.push_back(static_cast<uint8_t>(cic >> 8));
    return b;
}

uint32_t Engine::rnd()
{
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return rng_;
}

std::string Engine::digits(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>('0' + (i == 0 ? 1 + rnd() % 9 : rnd() % 10)));
    return s;
}

void Engine::set_link_state(int link, int state)
{
    link_state_[link] = state;
    push(SS7Q_LINK_STATE, static_cast<uint8_t>(state), link, {});
}

void Engine::begin_alignment(int link)
{
    links_[link].ucOutOfSync = 1;
    push_words(SS7Q_MTP2_STATE, 0, link, {1, 0, 0, 0, 0, 0});
    set_link_state(link, 2);
    const uint64_t t = cfg_.align_ms;
    at(now_ + t / 2, [this, link] { set_link_state(link, 3); });
    at(now_ + t * 3 / 4, [this, link] { set_link_state(link, 4); });
    at(now_ + t, [this, link] { link_up(link); });
}

void Engine::link_up(int link)
{
    if (!running_ || link_state_[link] == 5)
        return;
    links_[link].ucOutOfSync = 0;
    set_link_state(link, 5);
    push_words(SS7Q_LINK_EVENT, 0, link, {5, 0, 0});
    ++server_.ucLinkInService;
    sltm(link);
    update_routes();
}

void Engine::link_fail(int link)
{
    if (link_state_[link] == 5)
    {
        --server_.ucLinkInService;
        links_[link].ucOutOfSync = 1;
        links_[link].nChangeoverMsu += 2;
        push_words(SS7Q_MTP2_STATE, 0, link,
                   {2, 0, 1, 0, 0, static_cast<uint16_t>(links_[link].nSendMsu & 0x7F)});
        set_link_state(link, 1);
        push_words(SS7Q_LINK_EVENT, 0, link, {1, 3, 0});
        update_routes();
        push_words(SS7Q_MTP2_STATE, 0, link, {2, 0, 1, 0, 0, 0});
        at(now_ + 1000,
           [this, link]
           {
               push_words(SS7Q_MTP2_STATE, 0, link, {1, 0, 0, 0, 0, 0});
               begin_alignment(link);
           });
    }
    if (cfg_.flap_ms > 0)
        at(now_ + cfg_.flap_ms,
           [this]
           {
               link_fail(flap_next_);
               flap_next_ = (flap_next_ + 1) % static_cast<int>(cfg_.links.size());
           });
}

void Engine::update_routes()
{
    for (size_t ls = 0; ls < linkset_up_.size() && static_cast<int>(ls) < cfg_.linkset_count; ++ls)
    {
        bool up = false;
        for (int k = 0; k < linksets_[ls].nLinkNum; ++k)
            up = up || link_state_[linksets_[ls].nLink[k]] == 5;
        if (up != linkset_up_[ls])
        {
            linkset_up_[ls] = up;
            push(up ? SS7Q_ROUTE_AVAILABLE : SS7Q_ROUTE_UNAVAILABLE, static_cast<uint8_t>(ls), 0, {});
        }
    }
    for (size_t d = 0; d < cfg_.dpcs.size(); ++d)
    {
        bool up = false;
        for (int ls : cfg_.dpcs[d].linksets)
            up = up || linkset_up_[ls];
        if (up == dpc_up_[d])
            continue;
        dpc_up_[d] = up;
        push(up ? SS7Q_ROUTE_AVAILABLE : SS7Q_ROUTE_UNAVAILABLE, static_cast<uint8_t>(d), 1, {});
        // Management: the adjacent point announces the route (TFA / TFP).
        int link = pick_link(static_cast<int>(d));
        if (link >= 0)
        {
            const uint8_t sio = cfg_.pc_length == 14 ? 0x00 : 0x80;
            Bytes msu = label(sio, cfg_.local_pc, cfg_.dpcs[d].pc, static_cast<uint8_t>(link));
            msu.push_back(up ? 0x54 : 0x14);
            const uint32_t pc = cfg_.dpcs[d].pc;
            msu.push_back(static_cast<uint8_t>(pc));
            msu.push_back(static_cast<uint8_t>(pc >> 8));
            if (cfg_.pc_length == 24)
                msu.push_back(static_cast<uint8_t>(pc >> 16));
            send_msu(link, false, msu);
        }
    }
}

void Engine::sltm(int link)
{
    if (!running_ || link_state_[link] != 5)
        return;
    const int ls = cfg_.links[link].linkset;
    uint32_t adjacent = 0;
    for (size_t d = 0; d < cfg_.dpcs.size(); ++d)
        if (!cfg_.dpcs[d].linksets.empty() && cfg_.dpcs[d].linksets.front() == ls)
        {
            adjacent = cfg_.dpcs[d].pc;
            break;
        }
    const uint8_t sio = cfg_.pc_length == 14 ? 0x01 : 0x81;
    const uint8_t slc = static_cast<uint8_t>(link & 0x0F);
    const Bytes pattern{0x11, 0x22, 0x33, 0x44};
    Bytes m = label(sio, adjacent, cfg_.local_pc, slc);
    m.push_back(0x11);
    m.push_back(static_cast<uint8_t>(pattern.size() << 4));
    append(m, pattern);
    send_msu(link, true, m);
    Bytes a = label(sio, cfg_.local_pc, adjacent, slc);
    a.push_back(0x21);
    a.push_back(static_cast<uint8_t>(pattern.size() << 4));
    append(a, pattern);
    send_msu(link, false, a);
    push(SS7Q_SLTM_RESULT, static_cast<uint8_t>(link), link, {0});
    if (cfg_.sltm_ms > 0)
        at(now_ + cfg_.sltm_ms, [this, link] { sltm(link); });
}

int Engine::pick_link(int dpc)
{
    for (int ls : cfg_.dpcs[dpc].linksets)
    {
        const SS7_LINKSET_INFO& set = linksets_[ls];
        for (int k = 0; k < set.nLinkNum; ++k)
        {
            int l = set.nLink[(k + call_count_) % set.nLinkNum];
            if (link_state_[l] == 5)
                return l;
        }
    }
    return -1;
}

void Engine::traffic_step()
{
    if (!running_)
        return;
    at(now_ + cfg_.traffic_ms, [this] { traffic_step(); });
    if (cfg_.dpcs.empty())
        return;
    Call& c = call_;
    if (c.step == 0)
    {
        ++call_count_;
        c.kind = call_count_ % 5 == 4 ? (call_count_ % 10 == 4 ? 2 : 3) : call_count_ % 2;
        c.outgoing = (call_count_ / 2) % 2 == 0;
        c.dpc = static_cast<int>(rnd() % cfg_.dpcs.size());
        c.cic = static_cast<uint16_t>(((1 + rnd() % 3) << 5) | (1 + rnd() % 31));
        c.called = digits(8);
        c.calling = digits(7 + static_cast<int>(rnd() % 5));
    }
    const int link = pick_link(c.dpc);
    if (link < 0)
    {
        c.step = 0;
        return;
    }
    const uint32_t remote = cfg_.dpcs[c.dpc].pc;
    const uint32_t local = cfg_.local_pc;
    // dir true: from us to the far end.
    auto tup = [&](bool dir, uint8_t heading, const Bytes& body)
    {
        const uint8_t sio = cfg_.pc_length == 14 ? 0x04 : 0x84;
        Bytes m = dir ? tup_label(sio, remote, local, c.cic) : tup_label(sio, local, remote, c.cic);
        m.push_back(heading);
        append(m, body);
        send_msu(link, dir, m);
    };
    auto isup = [&](bool dir, uint8_t type, const Bytes& body)
    {
        const uint8_t sio = cfg_.pc_length == 14 ? 0x05 : 0x85;
        Bytes m = dir ? label(sio, remote, local, static_cast<uint8_t>(c.cic & 0x0F))
                      : label(sio, local, remote, static_cast<uint8_t>(c.cic & 0x0F));
        put16(m, c.cic);
        m.push_back(type);
        append(m, body);
        send_msu(link, dir, m);
    };
    const bool out = c.outgoing;
    switch (c.kind)
    {
    case 0: // TUP call
        switch (c.step)
        {
        case 0:
        {
            Bytes b{0x0A};
            put16(b, static_cast<uint16_t>(c.called.size() << 12 | 0x0010));
            put_digits(b, c.called);
            if (call_count_ % 4 == 0)
            {
                // with the calling number: an IAI
                b.push_back(0x10);
                b.push_back(static_cast<uint8_t>(c.calling.size() << 4 | 0x01));
                put_digits(b, c.calling);
                tup(out, 0x21, b);
            }
            else
            {
                tup(out, 0x11, b);
            }
            break;
        }
        case 1:
            tup(!out, 0x14, {0x15});
            break; // ACM
        case 2:
            tup(!out, 0x16, {});
            break; // ANC
        case 3:
            tup(out, 0x46, {});
            break; // CLF
        case 4:
            tup(!out, 0x17, {});
            break; // RLG
        }
        c.step = c.step == 4 ? 0 : c.step + 1;
        break;
    case 1: // ISUP call
        switch (c.step)
        {
        case 0:
        {
            Bytes b{0x00, 0x60, 0x20, 0x0A, 0x00, 0x02};
            const bool odd = c.called.size() % 2 != 0;
            const uint8_t called_len = static_cast<uint8_t>(2 + (c.called.size() + 1) / 2);
            b.push_back(static_cast<uint8_t>(1 + 1 + called_len)); // optional part pointer
            b.push_back(called_len);
            b.push_back(static_cast<uint8_t>((odd ? 0x80 : 0) | 0x03));
            b.push_back(0x10);
            put_digits(b, c.called);
            const bool codd = c.calling.size() % 2 != 0;
            b.push_back(0x0A);
            b.push_back(static_cast<uint8_t>(2 + (c.calling.size() + 1) / 2));
            b.push_back(static_cast<uint8_t>((codd ? 0x80 : 0) | 0x03));
            b.push_back(0x13);
            put_digits(b, c.calling);
            b.push_back(0x31); // propagation delay counter
            b.push_back(0x02);
            b.push_back(0x00);
            b.push_back(0x05);
            b.push_back(0x00); // end of optional parameters
            isup(out, 0x01, b);
            break;
        }
        case 1:
            isup(!out, 0x06, {0x16, 0x14, 0x00});
            break; // ACM
        case 2:
            isup(!out, 0x09, {0x00});
            break; // ANM
        case 3:
            isup(out, 0x0C, {0x02, 0x00, 0x02, 0x80, 0x90});
            break; // REL, normal clearing
        case 4:
            isup(!out, 0x10, {0x00});
            break; // RLC
        }
        c.step = c.step == 4 ? 0 : c.step + 1;
        break;
    case 2: // ISUP circuit group: blocking, then reset
        switch (c.step)
        {
        case 0:
            isup(out, 0x18, {0x00, 0x01, 0x02, 0x07, 0xFF});
            break; // CGB, range 7
        case 1:
            isup(!out, 0x1A, {0x00, 0x01, 0x02, 0x07, 0xFF});
            break; // CGBA
        case 2:
            isup(out, 0x17, {0x01, 0x01, 0x07});
            break; // GRS
        case 3:
            isup(!out, 0x29, {0x01, 0x02, 0x07, 0x00});
            break; // GRA
        }
        c.step = c.step == 3 ? 0 : c.step + 1;
        break;
    default: // TUP circuit group: maintenance blocking, then reset
        switch (c.step)
        {
        case 0:
            tup(out, 0x18, {0x0F, 0xFF, 0x00});
            break; // MGB range 15
        case 1:
            tup(!out, 0x28, {0x0F, 0xFF, 0x00});
            break; // MBA, the range and status of the MGB
        case 2:
            tup(out, 0x98, {0x0F});
            break; // GRS
        case 3:
            tup(!out, 0xA8, {0x0F, 0x00, 0x00});
            break; // GRA
        }
        c.step = c.step == 3 ? 0 : c.step + 1;
        break;
    }
}

} // namespace kvss7
