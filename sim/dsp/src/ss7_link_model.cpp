#include "sim/ss7_link_model.h"

#include "sim/desc_ring.h"
#include "sim/hdlc_line.h"

#include <algorithm>
#include <array>
#include <string>

namespace sim::dsp
{

namespace
{

// The link's areas, word addresses for link index 0, and their strides.
constexpr uint32_t kLinkBlock = 0x1180, kLinkBlockStride = 32;
constexpr uint32_t kRxDesc = 0x580, kTxDesc = 0xA00, kDescStride = 64;
constexpr uint32_t kRxData = 0x180, kTxData = 0x600, kDataStride = 512;
constexpr uint32_t kErrRing = 0x18F0, kErrStride = 64;
constexpr uint32_t kErrWords = 64;

// Link block words.
constexpr uint32_t kParam0 = 0;
constexpr uint32_t kStatus = 10; // Link_Error first, seven words
constexpr uint32_t kLinkStatusWord = 13, kCfsnWord = 14;
constexpr uint32_t kErrWr = 23, kRxWr = 24, kRxRd = 25, kTxWr = 28, kTxRd = 29;

constexpr uint16_t kStart = 0x0001;

// Status field values of an LSSU.
constexpr uint8_t kSio = 0, kSin = 1, kSie = 2, kSios = 3;

constexpr unsigned kProvingTicks = 4;
constexpr unsigned kSilenceTicks = 16;
constexpr unsigned kHoldTicks = 8;
constexpr size_t kMsuMin = 3, kMsuMax = 274;

constexpr uint16_t kErrFarEnd = 1, kErrSilent = 2, kErrRxLost = 4, kErrTxBad = 5;

uint16_t link_status(Ss7LinkModel::State s)
{
    switch (s)
    {
    case Ss7LinkModel::State::OutOfService:
        return 0;
    case Ss7LinkModel::State::NotAligned:
    case Ss7LinkModel::State::Aligned:
        return 1;
    case Ss7LinkModel::State::Proving:
    case Ss7LinkModel::State::AlignedReady:
        return 2;
    case Ss7LinkModel::State::InService:
        return 3;
    }
    return 0;
}

} // namespace

struct Ss7LinkModel::Unit
{
    Unit(Dsp& d, const Link& l)
        : dsp(d), index(l.index), line(l.port, [this](const uint8_t* f, size_t n) { frame(f, n); })
    {
        base = kLinkBlock + kLinkBlockStride * index;
        rx = {kRxDesc + kDescStride * index, kRxData + kDataStride * index, base + kRxWr, base + kRxRd};
        tx = {kTxDesc + kDescStride * index, kTxData + kDataStride * index, base + kTxRd, base + kTxWr};
        err = kErrRing + kErrStride * index;
    }

    void tick()
    {
        const bool started = (dsp.word(base + kParam0) & kStart) != 0;
        if (!started)
            enter(State::OutOfService);
        else if (state == State::OutOfService && hold == 0)
            enter(State::NotAligned);

        line.receive();

        if (state == State::Proving && ++timer >= kProvingTicks)
            enter(State::AlignedReady);
        if (state >= State::Aligned && ++silent >= kSilenceTicks)
            fail(kErrSilent);
        if (state == State::OutOfService && hold > 0)
            --hold;

        line.transmit([this] { return next_frame(); });
        write_status();
    }

    // Queues the next signal unit; false when the transmitter is still busy.
    // An MSU refused by a busy transmitter waits, with its FSN, for the next
    // try.
    bool next_frame()
    {
        std::vector<uint8_t> su;
        const bool with_msu = state == State::InService && (!pending.empty() || take_msu(pending));
        if (with_msu)
        {
            su = pending;
            su[0] = header();
        }
        else if (state == State::AlignedReady || state == State::InService)
            su = {header(), fsn_byte(), 0};
        else
            su = {header(), fsn_byte(), 1, lssu()};
        if (!line.queue(su.data(), su.size()))
            return false;
        if (with_msu)
        {
            pending.clear();
            ++sent;
        }
        return true;
    }

    uint8_t header() const { return uint8_t(0x80 | (bsn & 0x7F)); }
    uint8_t fsn_byte() const { return uint8_t(0x80 | (fsn & 0x7F)); }
    uint8_t lssu() const
    {
        switch (state)
        {
        case State::NotAligned:
            return kSio;
        case State::Aligned:
        case State::Proving:
            return kSin;
        default:
            return kSios;
        }
    }

    // The next MSU of the transmit ring as a signal unit.
    bool take_msu(std::vector<uint8_t>& su)
    {
        std::vector<uint8_t> msu;
        int got = 0;
        while ((got = tx.take(dsp, kMsuMin, kMsuMax, msu)) < 0)
            error(kErrTxBad);
        if (got == 0)
            return false;
        fsn = uint8_t((fsn + 1) % 128);
        su = {header(), fsn_byte(), uint8_t(std::min<size_t>(msu.size(), 63))};
        su.insert(su.end(), msu.begin(), msu.end());
        return true;
    }

    void frame(const uint8_t* pkt, size_t len)
    {
        if (len < 3)
            return;
        silent = 0;
        const uint8_t far_bsn = pkt[0] & 0x7F;
        if (len >= 6)
            msu(pkt, len);
        else if (len >= 4)
        {
            lssu_received(pkt[3] & 0x07);
            return;
        }
        else if (state == State::AlignedReady)
            enter(State::InService);
        last_bsn = far_bsn;
    }

    void lssu_received(uint8_t sf)
    {
        switch (state)
        {
        case State::NotAligned:
            if (sf == kSio || sf == kSin || sf == kSie)
                enter(State::Aligned);
            break;
        case State::Aligned:
            if (sf == kSin || sf == kSie)
                enter(State::Proving);
            else if (sf == kSios)
                fail(kErrFarEnd);
            break;
        case State::Proving:
        case State::AlignedReady:
            if (sf == kSio)
                enter(State::Aligned);
            else if (sf == kSios)
                fail(kErrFarEnd);
            break;
        case State::InService:
            fail(kErrFarEnd);
            break;
        case State::OutOfService:
            break;
        }
    }

    void msu(const uint8_t* pkt, size_t len)
    {
        if (state == State::AlignedReady)
            enter(State::InService);
        if (state != State::InService)
            return;
        bsn = pkt[1] & 0x7F;
        const size_t n = std::min(len - 3, kMsuMax);
        if (!rx.put(dsp, pkt + 3, n))
            error(kErrRxLost);
        else
            ++received;
    }

    void error(uint16_t code)
    {
        uint16_t off = dsp.word(base + kErrWr);
        if (off >= kErrWords)
            off = 0;
        dsp.set_word(err + off, code);
        dsp.set_word(base + kErrWr, uint16_t((off + 1) % kErrWords));
    }

    void fail(uint16_t cause)
    {
        error(cause);
        cfsn = last_bsn;
        enter(State::OutOfService);
        hold = kHoldTicks;
    }

    void enter(State s)
    {
        if (s == state)
            return;
        state = s;
        timer = 0;
        silent = 0;
    }

    void write_status()
    {
        std::array<uint16_t, 7> w{};
        w[kLinkStatusWord - kStatus] = link_status(state);
        w[kCfsnWord - kStatus] = cfsn;
        for (uint32_t k = 0; k < w.size(); ++k)
            if (dsp.word(base + kStatus + k) != w[k])
                dsp.set_word(base + kStatus + k, w[k]);
    }

    Dsp& dsp;
    unsigned index;
    uint32_t base = 0, err = 0;
    DescRing rx, tx;
    HdlcLine line;
    std::vector<uint8_t> pending;
    State state = State::OutOfService;
    unsigned timer = 0, silent = 0, hold = 0;
    uint8_t fsn = 127, bsn = 127, last_bsn = 127;
    uint16_t cfsn = 0;
    uint64_t sent = 0, received = 0;
};

Ss7LinkModel::Ss7LinkModel(Dsp& dsp, const std::vector<Link>& links) : dsp_(dsp)
{
    for (const Link& l : links)
        if (l.index < 2)
            units_.push_back(std::make_unique<Unit>(dsp_, l));
}

Ss7LinkModel::~Ss7LinkModel() = default;

void Ss7LinkModel::tick()
{
    for (auto& u : units_)
        u->tick();
}

Ss7LinkModel::Unit* Ss7LinkModel::unit(unsigned i) const
{
    for (const auto& u : units_)
        if (u->index == i)
            return u.get();
    return nullptr;
}

Ss7LinkModel::State Ss7LinkModel::state(unsigned i) const
{
    const Unit* u = unit(i);
    return u ? u->state : State::OutOfService;
}

uint64_t Ss7LinkModel::sent(unsigned i) const
{
    const Unit* u = unit(i);
    return u ? u->sent : 0;
}

uint64_t Ss7LinkModel::received(unsigned i) const
{
    const Unit* u = unit(i);
    return u ? u->received : 0;
}

std::unique_ptr<FirmwareModel> make_ss7_link_model(const ModelSite& site)
{
    unsigned first = 0, count = 0;
    if (!signalling_spans(site, first, count))
        return nullptr;
    const unsigned ts = site.dsp.program().image == "fw09.dat" ? 1 : 16;
    std::vector<Ss7LinkModel::Link> links;
    for (unsigned i = 0; i < count; ++i)
        links.push_back({i, site.port ? site.port((first + i) * 128 + ts) : nullptr});
    return std::make_unique<Ss7LinkModel>(site.dsp, links);
}

} // namespace sim::dsp
