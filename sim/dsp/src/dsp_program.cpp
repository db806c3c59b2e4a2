#include "sim/dsp_program.h"

namespace sim::dsp
{

const char* behaviour_name(Behaviour b)
{
    switch (b)
    {
    case Behaviour::None:
        return "none";
    case Behaviour::Unknown:
        return "unknown";
    case Behaviour::Voice:
        return "voice";
    case Behaviour::Fax:
        return "fax";
    case Behaviour::Ss7:
        return "SS7";
    case Behaviour::Ss7Dma:
        return "SS7 by DMA";
    case Behaviour::Ss7Monitor:
        return "SS7 monitoring";
    case Behaviour::Lapd:
        return "LAPD";
    case Behaviour::Ss1:
        return "SS1";
    case Behaviour::Hdlc:
        return "HDLC";
    case Behaviour::Ip:
        return "IP";
    case Behaviour::Monitor:
        return "monitoring";
    }
    return "unknown";
}

} // namespace sim::dsp
