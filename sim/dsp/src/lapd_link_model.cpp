#include "sim/lapd_link_model.h"

#include "sim/desc_ring.h"
#include "sim/hdlc_line.h"

#include <array>
#include <deque>

namespace sim::dsp
{

namespace
{

// Per-link words, link 0; link 1 is one word further.
constexpr uint32_t kLinkCtrl = 4444;
constexpr uint32_t kStatus0 = 388; // then 390 and 392
constexpr uint32_t kTxWr = 940, kTxRd = 942, kRxWr = 952, kRxRd = 954;
// Rings, link 0, and their strides.
constexpr uint32_t kTxDesc = 1992, kRxDesc = 3144, kDescStride = 64;
constexpr uint32_t kTxData = 968, kRxData = 2120, kDataStride = 512;

constexpr uint16_t kLinkUp = 0x2ED0;
constexpr size_t kFrameMax = 260;
constexpr unsigned kT200Ticks = 125;

// Control fields, the P/F bit clear.
constexpr uint8_t kSabme = 0x6F, kUa = 0x63, kDisc = 0x43, kDm = 0x0F, kRr = 0x01;
constexpr uint8_t kPf = 0x10;

} // namespace

struct LapdLinkModel::Unit
{
    Unit(Dsp& d, bool network, const Link& l)
        : dsp(d), index(l.index), network(network),
          line(l.port, [this](const uint8_t* f, size_t n) { frame(f, n); })
    {
        const uint32_t i = index;
        tx = {kTxDesc + kDescStride * i, kTxData + kDataStride * i, kTxRd + i, kTxWr + i};
        rx = {kRxDesc + kDescStride * i, kRxData + kDataStride * i, kRxWr + i, kRxRd + i};
    }

    void tick()
    {
        const bool up = dsp.word(kLinkCtrl + index) == kLinkUp;
        if (!up && state != State::Released)
        {
            u_frame(true, kDisc | kPf);
            state = State::Released;
        }
        else if (up && state == State::Released)
            establish();
        this->up = up;

        line.receive();
        if (state == State::Awaiting && ++timer >= kT200Ticks)
            establish();
        line.transmit([this] { return next_frame(); });

        const std::array<uint16_t, 3> w = {uint16_t(state == State::Released   ? 0
                                                    : state == State::Awaiting ? 1
                                                                               : 2),
                                           0, 0};
        for (uint32_t k = 0; k < w.size(); ++k)
            if (dsp.word(kStatus0 + 2 * k + index) != w[k])
                dsp.set_word(kStatus0 + 2 * k + index, w[k]);
    }

    void establish()
    {
        u_frame(true, kSabme | kPf);
        state = State::Awaiting;
        timer = 0;
    }

    // The address octets of a command or a response of this side.
    std::array<uint8_t, 2> address(bool command) const
    {
        const bool cr = command == network;
        return {uint8_t(cr ? 0x02 : 0x00), 0x01};
    }
    void u_frame(bool command, uint8_t control)
    {
        const auto a = address(command);
        out.push_back({a[0], a[1], control});
    }

    bool next_frame()
    {
        if (out.empty() && state == State::Established)
        {
            std::vector<uint8_t> info;
            int got = 0;
            while ((got = tx.take(dsp, 1, kFrameMax, info)) < 0)
                ;
            if (got > 0)
            {
                const auto a = address(true);
                std::vector<uint8_t> f = {a[0], a[1], uint8_t(vs << 1), uint8_t(vr << 1)};
                f.insert(f.end(), info.begin(), info.end());
                vs = uint8_t((vs + 1) % 128);
                out.push_back(std::move(f));
            }
        }
        if (out.empty() || !line.queue(out.front().data(), out.front().size()))
            return false;
        out.pop_front();
        return true;
    }

    void frame(const uint8_t* f, size_t n)
    {
        if (n < 3 || (f[0] & 0xFD) != 0x00 || f[1] != 0x01)
            return; // not SAPI 0, TEI 0
        const uint8_t c = f[2];
        if ((c & 0x01) == 0)
        {
            if (n >= 4)
                i_frame(uint8_t(c >> 1), f + 4, n - 4);
            return;
        }
        if ((c & 0x03) == 0x01)
            return; // supervisory: nothing waits for acknowledgement
        const uint8_t pf = c & kPf;
        switch (c & ~kPf)
        {
        case kSabme:
            if (!up)
            {
                u_frame(false, kDm | pf);
                break;
            }
            u_frame(false, kUa | pf);
            state = State::Established;
            vs = vr = 0;
            break;
        case kUa:
            if (state == State::Awaiting)
            {
                state = State::Established;
                vs = vr = 0;
            }
            break;
        case kDisc:
            u_frame(false, kUa | pf);
            if (state != State::Released)
            {
                state = State::Released;
                timer = 0;
            }
            break;
        case kDm:
            if (state == State::Established)
                state = State::Released;
            break;
        default:
            break;
        }
    }

    void i_frame(uint8_t ns, const uint8_t* info, size_t n)
    {
        if (state != State::Established || ns != vr || n > kFrameMax || !rx.put(dsp, info, n))
            return;
        vr = uint8_t((vr + 1) % 128);
        const auto a = address(false);
        out.push_back({a[0], a[1], kRr, uint8_t(vr << 1)});
    }

    Dsp& dsp;
    unsigned index;
    bool network;
    HdlcLine line;
    DescRing tx, rx;
    std::deque<std::vector<uint8_t>> out;
    State state = State::Released;
    bool up = false;
    unsigned timer = 0;
    uint8_t vs = 0, vr = 0;
};

LapdLinkModel::LapdLinkModel(Dsp& dsp, bool network_side, const std::vector<Link>& links)
{
    for (const Link& l : links)
        if (l.index < 2)
            units_.push_back(std::make_unique<Unit>(dsp, network_side, l));
}

LapdLinkModel::~LapdLinkModel() = default;

void LapdLinkModel::tick()
{
    for (auto& u : units_)
        u->tick();
}

LapdLinkModel::State LapdLinkModel::state(unsigned i) const
{
    for (const auto& u : units_)
        if (u->index == i)
            return u->state;
    return State::Released;
}

std::unique_ptr<FirmwareModel> make_lapd_link_model(const ModelSite& site)
{
    unsigned first = 0, count = 0;
    if (!signalling_spans(site, first, count))
        return nullptr;
    std::vector<LapdLinkModel::Link> links;
    for (unsigned i = 0; i < count; ++i)
        links.push_back({i, site.port ? site.port((first + i) * 128 + 16) : nullptr});
    return std::make_unique<LapdLinkModel>(site.dsp, site.dsp.program().image == "fw02.dat", links);
}

} // namespace sim::dsp
