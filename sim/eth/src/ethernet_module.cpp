#include "sim/ethernet_module.h"

namespace sim::eth
{

class EthernetModule::Register : public boards::WindowDevice
{
  public:
    Register(EthernetModule& module, Reg reg) : module_(module), reg_(reg) {}

    bool decodes(uint32_t offset, unsigned width, bool write) const override
    {
        const bool read_only = reg_ == Reg::SpiReadData || reg_ == Reg::MdioReadData;
        return offset == 0 && width == 2 && write != read_only;
    }
    uint32_t read(uint32_t, unsigned) override { return module_.read(reg_); }
    void write(uint32_t, unsigned, uint32_t value) override { module_.write(reg_, uint16_t(value)); }

  private:
    EthernetModule& module_;
    Reg reg_;
};

EthernetModule::EthernetModule(const kernel::Clock& clock)
    : network_(clock), controller_(network_), echo_canceller_(network_, kEchoCancellerIp, kEchoCancellerMac)
{
}

void EthernetModule::map_into(boards::BoardWindow& window)
{
    struct Entry
    {
        const char* name;
        uint32_t offset;
        Reg reg;
    };
    const Entry entries[] = {
        {"W5500 address", 0x50, Reg::SpiAddress},        {"W5500 control byte", 0x52, Reg::SpiControl},
        {"W5500 write data", 0x54, Reg::SpiWriteData},   {"W5500 read data", 0x56, Reg::SpiReadData},
        {"88E6131 frame header", 0x80, Reg::MdioHeader}, {"88E6131 write data", 0x82, Reg::MdioWriteData},
        {"88E6131 read data", 0x84, Reg::MdioReadData},
    };
    for (const Entry& e : entries)
        window.map(e.name, e.offset, 2, std::make_shared<Register>(*this, e.reg),
                   boards::BoardWindow::Sharing::Shared);
}

uint32_t EthernetModule::read(Reg reg)
{
    return reg == Reg::SpiReadData ? spi_read_ : mdio_read_;
}

void EthernetModule::write(Reg reg, uint16_t value)
{
    switch (reg)
    {
    case Reg::SpiAddress:
        spi_address_ = value;
        return;
    case Reg::SpiControl:
        spi_control_ = uint8_t(value);
        spi_armed_ = false;
        if ((spi_control_ & 3) != 1)
        {
            ++spi_refused_;
            return;
        }
        if (spi_control_ & 4)
            spi_armed_ = true;
        else
            spi_read_ = controller_.read(uint8_t(spi_control_ >> 3), spi_address_);
        return;
    case Reg::SpiWriteData:
        if (!spi_armed_)
        {
            ++spi_refused_;
            return;
        }
        controller_.write(uint8_t(spi_control_ >> 3), spi_address_, uint8_t(value));
        return;
    case Reg::MdioHeader:
        mdio_frame_ = EthernetSwitch::decode(value);
        mdio_armed_ = false;
        if (!mdio_frame_.valid)
        {
            ++mdio_refused_;
            switch_.count_malformed();
            return;
        }
        if (mdio_frame_.write)
            mdio_armed_ = true;
        else
            mdio_read_ = switch_.read(mdio_frame_.device, mdio_frame_.reg);
        return;
    case Reg::MdioWriteData:
        if (!mdio_armed_)
        {
            ++mdio_refused_;
            return;
        }
        mdio_armed_ = false;
        switch_.write(mdio_frame_.device, mdio_frame_.reg, value);
        return;
    default:
        return;
    }
}

} // namespace sim::eth
