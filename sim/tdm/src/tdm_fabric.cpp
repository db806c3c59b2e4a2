#include "sim/tdm_fabric.h"

#include "sim/firmware_runner.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sim::tdm
{

namespace
{

constexpr uint32_t kStreamSlots = 128;
constexpr uint32_t kLineStream = 16;
// The 120e's span block: ports 1280 to 1407.
constexpr uint32_t kSpanBlock120e = 1280;
constexpr uint32_t kSpanBlockPorts = 128;
constexpr unsigned kSpanSlots = framer::kTimeslots;

// The condition both ends of an unplugged cable see.
framer::SpanFrames unplugged()
{
    framer::SpanFrames f;
    f.line.signal = false;
    f.line.frame_aligned = false;
    f.line.crc4_multiframe_aligned = false;
    return f;
}

} // namespace

// 64 samples per position, valid in the tick its stamp names.
struct Fabric::Plane
{
    std::vector<uint8_t> samples = std::vector<uint8_t>(size_t(kPositions) * kFrames, kIdle);
    std::vector<uint64_t> stamp = std::vector<uint64_t>(kPositions, 0);

    uint8_t* at(uint32_t pos) { return &samples[size_t(pos) * kFrames]; }
    // The samples of the tick, or null when nothing fed the position in it.
    const uint8_t* in_tick(uint32_t pos, uint64_t tick) const
    {
        return stamp[pos] == tick ? &samples[size_t(pos) * kFrames] : nullptr;
    }
    uint8_t* fill(uint32_t pos, uint64_t tick)
    {
        stamp[pos] = tick;
        return at(pos);
    }
    void put(uint32_t pos, uint64_t tick, const uint8_t* from)
    {
        uint8_t* to = fill(pos, tick);
        if (from)
            std::memcpy(to, from, kFrames);
        else
            std::memset(to, kIdle, kFrames);
    }
};

struct Fabric::BoardState
{
    boards::Board* board = nullptr;
    BoardWiring wiring;
    Plane in, out;
    Plane span_in; // the spans' received samples on a tapped board
    std::vector<bool> reserved = std::vector<bool>(kPositions, false); // span and line positions
    std::vector<bool> span_at = std::vector<bool>(kPositions, false);
    std::vector<uint32_t> span_positions;      // span k, timeslot t at k x 32 + t
    std::vector<uint32_t> span_send_positions; // likewise, what the spans transmit
    std::vector<bool> cabled;                  // per span
    std::vector<std::vector<uint8_t>> pending; // per span: received frames not yet taken
    std::map<uint32_t, std::unique_ptr<ChannelPort>> ports;
    std::vector<std::pair<uint32_t, ChannelPort*>> port_list; // in position order
    // The switch's connections, sorted by what they join, as of revision.
    bool planned = false;
    uint64_t revision = 0;
    std::vector<switches::Connection> bus_from_local, bus_from_bus, local_outputs;
};

// One analog line and the samples on it, toward each end.
struct Fabric::LineState
{
    line::AnalogLine* line = nullptr;
    BoardState* phone_board = nullptr;
    BoardState* trunk_board = nullptr;
    std::array<uint8_t, kFrames> to_phone{}; // the phone end transmits them next tick
    std::array<uint8_t, kFrames> to_trunk{};
    std::array<uint8_t, kFrames> from_phone{}; // what the phone end played this tick
    std::array<uint8_t, kFrames> from_trunk{};

    LineState()
    {
        for (auto* a : {&to_phone, &to_trunk, &from_phone, &from_trunk})
            a->fill(kIdle);
    }
};

// --- ChannelPort

void ChannelPort::consume(std::vector<uint8_t>& q, size_t& head, size_t n)
{
    head += n;
    if (head == q.size())
    {
        q.clear();
        head = 0;
    }
    else if (head >= kReceiveLimit)
    {
        q.erase(q.begin(), q.begin() + long(head));
        head = 0;
    }
}

std::vector<uint8_t> ChannelPort::take()
{
    std::vector<uint8_t> out(rx_.begin() + long(rx_head_), rx_.end());
    rx_.clear();
    rx_head_ = 0;
    return out;
}

size_t ChannelPort::take(std::span<uint8_t> out)
{
    const size_t n = std::min(out.size(), available());
    if (n)
        std::memcpy(out.data(), rx_.data() + rx_head_, n);
    consume(rx_, rx_head_, n);
    return n;
}

void ChannelPort::transmit(uint8_t* out)
{
    const size_t have = std::min<size_t>(kFrames, queued());
    if (have)
        std::memcpy(out, tx_.data() + tx_head_, have);
    consume(tx_, tx_head_, have);
    if (have < kFrames)
    {
        std::memset(out + have, kIdle, kFrames - have);
        ++underruns_;
    }
}

void ChannelPort::receive(const uint8_t* in)
{
    const size_t at = rx_.size();
    rx_.resize(at + kFrames);
    if (in)
        std::memcpy(rx_.data() + at, in, kFrames);
    else
        std::memset(rx_.data() + at, kIdle, kFrames);
    if (available() > kReceiveLimit)
    {
        const size_t over = available() - kReceiveLimit;
        dropped_ += over;
        consume(rx_, rx_head_, over);
    }
}

// --- Wiring

uint32_t BoardWiring::span_position(unsigned k, unsigned t) const
{
    switch (spans)
    {
    case SpanScheme::Interleaved:
        return (k / 4) * kStreamSlots + k % 4 + 4 * t;
    case SpanScheme::ByStream:
        return k * kStreamSlots + t;
    case SpanScheme::Block120e:
        return kSpanBlock120e + k + 4 * t;
    case SpanScheme::Streams32e:
        return kStreamSlots * (k & 1) + (k >> 1) + 4 * t;
    }
    return 0;
}

uint32_t BoardWiring::span_send_position(unsigned k, unsigned t) const
{
    if (spans == SpanScheme::Block120e)
        return kSpanBlock120e + (k + 4 * t + kSpanBlockPorts - 6) % kSpanBlockPorts;
    return span_position(k, t);
}

BoardWiring wiring_for(const boards::Board& board)
{
    BoardWiring w;
    if (board.switch812)
    {
        w.kind = BoardWiring::Kind::Tapped;
        w.spans = BoardWiring::SpanScheme::ByStream;
    }
    else if (board.ct_interface)
    {
        w.kind = BoardWiring::Kind::Switched;
        w.spans = BoardWiring::SpanScheme::Interleaved;
    }
    else if (board.stream_switch)
    {
        w.kind = BoardWiring::Kind::Switched;
        w.spans =
            board.code == 325 ? BoardWiring::SpanScheme::Block120e : BoardWiring::SpanScheme::Streams32e;
    }
    w.line_chips = board.module_cpld != nullptr;
    return w;
}

// --- Cable

void Cable::carry()
{
    // Both ends transmit whether or not the cable is plugged, so that what
    // a span sends never waits for a cable.
    const framer::SpanFrames from_a = a_->transmit(kFrames);
    const framer::SpanFrames from_b = b_->transmit(kFrames);
    if (!plugged_)
    {
        const framer::SpanFrames none = unplugged();
        a_->receive(none);
        b_->receive(none);
        return;
    }
    b_->receive(from_a);
    a_->receive(from_b);
}

// --- Fabric

Fabric::Fabric(Machine& machine, const std::vector<boards::Board*>& boards)
    : machine_(machine), bus_(std::make_unique<Plane>())
{
    std::vector<boards::Board*> sorted(boards);
    std::sort(sorted.begin(), sorted.end(), [](auto* x, auto* y) { return x->slot < y->slot; });
    for (boards::Board* b : sorted)
    {
        auto s = std::make_unique<BoardState>();
        s->board = b;
        s->wiring = wiring_for(*b);
        s->cabled.assign(b->spans.size(), false);
        s->pending.resize(b->spans.size());
        if (s->wiring.kind != BoardWiring::Kind::None)
            for (unsigned k = 0; k < b->spans.size(); ++k)
                for (unsigned t = 0; t < kSpanSlots; ++t)
                {
                    const uint32_t pos = s->wiring.span_position(k, t);
                    const uint32_t send = s->wiring.span_send_position(k, t);
                    s->span_positions.push_back(pos);
                    s->span_send_positions.push_back(send);
                    for (uint32_t p : {pos, send})
                    {
                        if (p >= kPositions)
                            continue;
                        s->span_at[p] = true;
                        if (s->wiring.kind == BoardWiring::Kind::Switched)
                            s->reserved[p] = true;
                    }
                }
        if (s->wiring.line_chips)
            for (uint32_t slot = 0; slot < kStreamSlots; ++slot)
                s->reserved[kLineStream * kStreamSlots + slot] = true;
        boards_.push_back(std::move(s));
    }

    for (auto& s : boards_)
        for (const auto& l : s->board->lines)
        {
            const bool known = std::any_of(lines_.begin(), lines_.end(),
                                           [&](const auto& ls) { return ls->line == l.get(); });
            if (known)
                continue;
            auto ls = std::make_unique<LineState>();
            ls->line = l.get();
            for (auto& o : boards_)
                for (unsigned c = 0; o->board->module_cpld && c < line::ModuleCpld::kChannels; ++c)
                {
                    if (o->board->module_cpld->subscriber(c) == &l->phone())
                        ls->phone_board = o.get();
                    if (o->board->module_cpld->trunk(c) == &l->trunk())
                        ls->trunk_board = o.get();
                }
            lines_.push_back(std::move(ls));
        }

    const MachineDescription& d = machine.description();
    for (const LinkDescription& c : d.cables)
    {
        try
        {
            boards::Board* ends[2] = {};
            for (auto& s : boards_)
            {
                if (s->board->slot == c.a.slot)
                    ends[0] = s->board;
                if (s->board->slot == c.b.slot)
                    ends[1] = s->board;
            }
            if (!ends[0] || !ends[1])
                throw std::invalid_argument("an end of the cable holds no board");
            join_cable(*ends[0], c.a.port, *ends[1], c.b.port);
        }
        catch (const std::invalid_argument& e)
        {
            throw DescriptionError(d.source, c.line, "[Cable" + std::to_string(c.index) + "]: " + e.what());
        }
    }

    runner_ = std::make_unique<FirmwareRunner>(*this, boards);
    hooks_.push_back([this] { runner_->tick(); });

    next_us_ = machine_.clock().now_us() + Machine::kTickUs;
    arm();
}

Fabric::~Fabric()
{
    if (event_)
        machine_.clock().cancel(event_);
}

void Fabric::arm()
{
    event_ = machine_.bus().schedule_at(next_us_,
                                        [this]
                                        {
                                            event_ = 0;
                                            run_tick();
                                            next_us_ += Machine::kTickUs;
                                            arm();
                                        });
}

Fabric::BoardState& Fabric::state(unsigned slot)
{
    for (auto& s : boards_)
        if (s->board->slot == slot)
            return *s;
    throw std::invalid_argument("slot " + std::to_string(slot) + " holds no board");
}

Cable& Fabric::join_cable(boards::Board& a, unsigned span_a, boards::Board& b, unsigned span_b)
{
    BoardState& sa = state(a.slot);
    BoardState& sb = state(b.slot);
    const auto check = [](BoardState& s, unsigned span)
    {
        const std::string name = "span " + std::to_string(s.board->slot) + ":" + std::to_string(span);
        if (span >= s.board->spans.size())
            throw std::invalid_argument(name + " is not there (the board has " +
                                        std::to_string(s.board->spans.size()) + " spans)");
        if (s.cabled[span])
            throw std::invalid_argument(name + " carries a cable already");
    };
    check(sa, span_a);
    check(sb, span_b);
    if (&sa == &sb && span_a == span_b)
        throw std::invalid_argument("a cable joins two spans");
    sa.cabled[span_a] = true;
    sb.cabled[span_b] = true;
    cables_.push_back(std::make_unique<Cable>(*a.spans[span_a], *b.spans[span_b]));
    return *cables_.back();
}

ChannelPort& Fabric::port(unsigned slot, uint32_t position)
{
    BoardState& s = state(slot);
    if (position >= kPositions)
        throw std::invalid_argument("position " + std::to_string(position) + " is past " +
                                    std::to_string(kPositions - 1));
    if (s.reserved[position])
        throw std::invalid_argument("position " + std::to_string(position) + " of slot " +
                                    std::to_string(slot) + " belongs to a span or a line chip");
    auto& p = s.ports[position];
    if (!p)
    {
        p = std::make_unique<ChannelPort>();
        s.port_list.clear();
        for (auto& [pos, port] : s.ports)
            s.port_list.emplace_back(pos, port.get());
    }
    return *p;
}

ChannelPort* Fabric::channel_port(unsigned slot, uint32_t position)
{
    const bool known =
        std::any_of(boards_.begin(), boards_.end(), [&](const auto& s) { return s->board->slot == slot; });
    if (!known || position >= kPositions || state(slot).reserved[position])
        return nullptr;
    return &port(slot, position);
}

void Fabric::run_tick()
{
    for (const auto& hook : hooks_)
        hook();
    ++ticks_;
    for (auto& b : boards_)
        gather(*b);
    for (auto& b : boards_)
        drive_bus(*b);
    // The CT-bus outputs that copy a bus timeslot, once the local sources
    // have driven theirs.
    for (auto& b : boards_)
        for (const switches::Connection& c : b->bus_from_bus)
        {
            if (bus_->in_tick(c.output.port, ticks_))
            {
                ++bus_clashes_;
                continue;
            }
            const uint8_t* src = bus_->in_tick(c.source.port, ticks_);
            std::array<uint8_t, kFrames> copy;
            if (src)
                std::memcpy(copy.data(), src, kFrames);
            bus_->put(c.output.port, ticks_, src ? copy.data() : nullptr);
        }
    for (auto& b : boards_)
        switch_outputs(*b);
    for (auto& b : boards_)
        deliver(*b);
    for (auto& c : cables_)
        c->carry();
    carry_lines();
}

namespace
{

// A line chip channel's PCM positions, none while its PCM is off.
template <typename Channel> std::optional<std::pair<uint32_t, uint32_t>> pcm_positions(const Channel& ch)
{
    if (!ch.pcm_enabled())
        return std::nullopt;
    const uint32_t tx = ch.pcm_tx_start() / 8u, rx = ch.pcm_rx_start() / 8u;
    if (tx >= kStreamSlots || rx >= kStreamSlots)
        return std::nullopt;
    return std::make_pair(kLineStream * kStreamSlots + tx, kLineStream * kStreamSlots + rx);
}

} // namespace

void Fabric::gather(BoardState& b)
{
    const uint64_t tick = ticks_;
    if (b.wiring.kind == BoardWiring::Kind::None)
        return;
    Plane& spans = b.wiring.kind == BoardWiring::Kind::Tapped ? b.span_in : b.in;
    for (unsigned k = 0; k < b.board->spans.size(); ++k)
    {
        if (!b.cabled[k])
            continue;
        std::vector<uint8_t>& pending = b.pending[k];
        std::vector<uint8_t> got = b.board->spans[k]->take_board_samples();
        if (pending.empty())
            pending.swap(got);
        else
            pending.insert(pending.end(), got.begin(), got.end());
        const size_t frames = std::min<size_t>(kFrames, pending.size() / kSpanSlots);
        // Frame-major to one block per timeslot; a timeslot past the
        // positions goes to scratch.
        std::array<uint8_t*, kSpanSlots> to;
        for (unsigned t = 0; t < kSpanSlots; ++t)
        {
            const uint32_t pos = b.span_positions[k * kSpanSlots + t];
            to[t] = pos < kPositions ? spans.fill(pos, tick) : scratch_.data();
        }
        const uint8_t* from = pending.data();
        for (size_t f = 0; f < frames; ++f, from += kSpanSlots)
            for (unsigned t = 0; t < kSpanSlots; ++t)
                to[t][f] = from[t];
        for (unsigned t = 0; t < kSpanSlots && frames < kFrames; ++t)
            std::memset(to[t] + frames, kIdle, kFrames - frames);
        pending.erase(pending.begin(), pending.begin() + long(frames * kSpanSlots));
        // What a test put on the line beyond one tick waits for the next
        // ones, within the span's own queue limit.
        const size_t limit = framer::SpanPort::kQueueFrames * kSpanSlots;
        if (pending.size() > limit)
            pending.erase(pending.begin(), pending.begin() + long(pending.size() - limit));
    }
    for (auto& l : lines_)
    {
        if (l->phone_board == &b)
            if (auto p = pcm_positions(l->line->phone()))
                std::memcpy(b.in.fill(p->first, tick), l->to_phone.data(), kFrames);
        if (l->trunk_board == &b)
            if (auto p = pcm_positions(l->line->trunk()))
                std::memcpy(b.in.fill(p->first, tick), l->to_trunk.data(), kFrames);
    }
    for (auto& [pos, port] : b.port_list)
        port->transmit(b.in.fill(pos, tick));
    const switches::ConnectionMap& map = *b.board->switch_map();
    if (b.planned && map.revision() == b.revision)
        return;
    b.planned = true;
    b.revision = map.revision();
    b.bus_from_local.clear();
    b.bus_from_bus.clear();
    b.local_outputs.clear();
    for (const switches::Connection& c : map.connections())
    {
        if (c.output.port >= kPositions || c.source.port >= kPositions)
            continue;
        if (c.output.side == switches::Side::Local)
            b.local_outputs.push_back(c);
        else if (c.source.side == switches::Side::Local)
            b.bus_from_local.push_back(c);
        else
            b.bus_from_bus.push_back(c);
    }
}

void Fabric::drive_bus(BoardState& b)
{
    for (const switches::Connection& c : b.bus_from_local)
    {
        if (bus_->in_tick(c.output.port, ticks_))
        {
            ++bus_clashes_;
            continue;
        }
        bus_->put(c.output.port, ticks_, b.in.in_tick(c.source.port, ticks_));
    }
}

void Fabric::switch_outputs(BoardState& b)
{
    for (const switches::Connection& c : b.local_outputs)
    {
        const Plane& from = c.source.side == switches::Side::Bus ? *bus_ : b.in;
        b.out.put(c.output.port, ticks_, from.in_tick(c.source.port, ticks_));
    }
}

void Fabric::deliver(BoardState& b)
{
    const uint64_t tick = ticks_;
    if (b.wiring.kind == BoardWiring::Kind::None)
        return;
    const bool tapped = b.wiring.kind == BoardWiring::Kind::Tapped;
    for (auto& [pos, port] : b.port_list)
    {
        const uint8_t* s = b.out.in_tick(pos, tick);
        if (!s && tapped && b.span_at[pos])
            s = b.span_in.in_tick(pos, tick);
        port->receive(s);
    }
    // A tapped span sends what the DSP channel at its position sends.
    const Plane& to_spans = tapped ? b.in : b.out;
    std::vector<uint8_t> frames(size_t(kFrames) * kSpanSlots);
    const std::array<uint8_t, kFrames> idle = []
    {
        std::array<uint8_t, kFrames> a;
        a.fill(kIdle);
        return a;
    }();
    for (unsigned k = 0; k < b.board->spans.size(); ++k)
    {
        if (!b.cabled[k])
            continue;
        std::array<const uint8_t*, kSpanSlots> from;
        for (unsigned t = 0; t < kSpanSlots; ++t)
        {
            const uint32_t pos = b.span_send_positions[k * kSpanSlots + t];
            const uint8_t* s = pos < kPositions ? to_spans.in_tick(pos, tick) : nullptr;
            from[t] = s ? s : idle.data();
        }
        uint8_t* to = frames.data();
        for (unsigned f = 0; f < kFrames; ++f, to += kSpanSlots)
            for (unsigned t = 0; t < kSpanSlots; ++t)
                to[t] = from[t][f];
        b.board->spans[k]->put_board_samples(frames);
    }
    for (auto& l : lines_)
    {
        const auto played = [&](std::array<uint8_t, kFrames>& into, auto p)
        {
            const uint8_t* s = p ? b.out.in_tick(p->second, tick) : nullptr;
            if (s)
                std::memcpy(into.data(), s, kFrames);
            else
                into.fill(kIdle);
        };
        if (l->phone_board == &b)
            played(l->from_phone, pcm_positions(l->line->phone()));
        if (l->trunk_board == &b)
            played(l->from_trunk, pcm_positions(l->line->trunk()));
    }
}

void Fabric::carry_lines()
{
    for (auto& l : lines_)
    {
        const bool open = !l->line->loop_closed();
        if (open)
        {
            l->to_phone.fill(kIdle);
            l->to_trunk.fill(kIdle);
            continue;
        }
        l->to_trunk = l->from_phone;
        l->to_phone = l->from_trunk;
    }
}

} // namespace sim::tdm
