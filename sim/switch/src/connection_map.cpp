#include "sim/connection_map.h"

namespace sim::switches
{

std::string to_string(const Endpoint& e, bool ports)
{
    const char* side = e.side == Side::Bus ? "B" : "L";
    if (ports)
        return side + std::to_string(e.port);
    return std::string(side) + "(" + std::to_string(e.stream()) + "," + std::to_string(e.slot()) + ")";
}

std::string to_string(const Connection& c, bool ports)
{
    return to_string(c.output, ports) + "<-" + to_string(c.source, ports);
}

std::vector<Endpoint> ConnectionMap::destinations_of(Endpoint source) const
{
    std::vector<Endpoint> out;
    for (const Connection& c : connections())
        if (c.source == source)
            out.push_back(c.output);
    return out;
}

} // namespace sim::switches
