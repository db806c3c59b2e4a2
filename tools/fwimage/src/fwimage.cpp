#include "fwimage/fwimage.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fwimage
{

namespace
{

using sim::dsp::Behaviour;
constexpr DspKind H = DspKind::HostPort;
constexpr DspKind D = DspKind::Dsp5502;

void put16(std::vector<uint8_t>& out, uint16_t w)
{
    out.push_back(uint8_t(w & 0xFF));
    out.push_back(uint8_t(w >> 8));
}

std::vector<Program> build_programs()
{
    std::vector<Program> p = {
        // Host-port loaders.
        {"fw01.dat", Behaviour::Voice, H},
        {"fw02.dat", Behaviour::Lapd, H},
        {"fw04.dat", Behaviour::Lapd, H},
        {"fw06.dat", Behaviour::Ss1, H},
        {"fw07.dat", Behaviour::Ss7, H},
        {"fw09.dat", Behaviour::Ss7, H},
        {"fw10.dat", Behaviour::Ss7Monitor, H},
        {"fw12.dat", Behaviour::Ss7Monitor, H},
        {"fw13.dat", Behaviour::Voice, H},
        {"fw14.dat", Behaviour::Voice, H},
        {"fw15.dat", Behaviour::Voice, H},
        {"fw16.dat", Behaviour::Voice, H},
        {"fw17.dat", Behaviour::Voice, H},
        {"fw18.dat", Behaviour::Fax, H},
        {"fw23.dat", Behaviour::Voice, H},
        {"fw24.dat", Behaviour::Voice, H},
        {"fw25.bin", Behaviour::Voice, H},
        {"fw26.dat", Behaviour::Voice, H},
        {"fw27.dat", Behaviour::Voice, H},
        {"fw54.dat", Behaviour::Voice, H},
        // DSP5502 plans of the 9054 boards.
        {"fw28.dat", Behaviour::Lapd, D},
        {"fw29.dat", Behaviour::Lapd, D},
        {"fw30.dat", Behaviour::Voice, D},
        {"fw31.dat", Behaviour::Voice, D},
        {"fw32.dat", Behaviour::Monitor, D},
        {"fw33.dat", Behaviour::Monitor, D},
        {"fw34.dat", Behaviour::Monitor, D},
        {"fw35.dat", Behaviour::Monitor, D},
        {"fw36.dat", Behaviour::Hdlc, D},
        {"fw37.dat", Behaviour::Hdlc, D},
        {"fw38.dat", Behaviour::Voice, D},
        {"fw39.dat", Behaviour::Voice, D},
        {"fw40.dat", Behaviour::Hdlc, D},
        {"fw41.dat", Behaviour::Ss7Dma, D},
        {"fw42.dat", Behaviour::Ss7Monitor, D},
        {"fw43.dat", Behaviour::Ip, D},
        {"fw44.dat", Behaviour::Lapd, D},
        {"fw45.dat", Behaviour::Lapd, D},
        {"fw46.dat", Behaviour::Ip, D},
        {"fw47.dat", Behaviour::Voice, D},
        {"fw48.dat", Behaviour::Ss1, D},
        {"fw49.dat", Behaviour::Lapd, D},
        {"fw50.dat", Behaviour::Lapd, D},
        {"fw51.dat", Behaviour::Ss7, D},
        {"fw52.dat", Behaviour::Ss7, D},
    };
    // The 16E1 boards: numbered images per DSP position.
    for (int n = 1; n <= 2; ++n)
    {
        p.push_back({"fw19_" + std::to_string(n) + ".dat", Behaviour::Lapd, D});
        p.push_back({"fw20_" + std::to_string(n) + ".dat", Behaviour::Lapd, D});
        p.push_back({"fw21_" + std::to_string(n) + ".dat", Behaviour::Ss7, D});
    }
    for (int n = 1; n <= 4; ++n)
        p.push_back({"fw22_" + std::to_string(n) + ".dat", Behaviour::Voice, D});
    return p;
}

// Filler of the body section, the same for the same file.
std::vector<uint8_t> body(const std::string& file)
{
    uint32_t h = 2166136261u;
    for (char c : file)
        h = (h ^ uint8_t(c)) * 16777619u;
    std::vector<uint8_t> out(37);
    for (auto& b : out)
    {
        h = h * 1103515245u + 12345u;
        b = uint8_t(h >> 16);
    }
    return out;
}

} // namespace

std::vector<uint8_t> encode(const Image& image)
{
    std::vector<uint8_t> out;
    put16(out, image.type);
    put16(out, image.entry);
    put16(out, uint16_t(image.sections.size()));
    for (const Section& s : image.sections)
    {
        put16(out, s.address);
        put16(out, uint16_t(s.bytes.size()));
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        if (s.bytes.size() % 2 != 0)
            out.push_back(0);
    }
    return out;
}

const std::vector<Program>& programs()
{
    static const std::vector<Program> all = build_programs();
    return all;
}

const Program* find_program(const std::string& file)
{
    for (const Program& p : programs())
        if (p.file == file)
            return &p;
    return nullptr;
}

std::vector<uint16_t> marker_words(Behaviour behaviour, const std::string& file)
{
    std::vector<uint16_t> w = {sim::dsp::kMarker0, sim::dsp::kMarker1, uint16_t(behaviour),
                               uint16_t(file.size())};
    for (size_t i = 0; i < file.size(); i += 2)
        w.push_back(uint16_t(uint8_t(file[i]) | (i + 1 < file.size() ? uint8_t(file[i + 1]) << 8 : 0)));
    return w;
}

Image program_image(const Program& program)
{
    Image img;
    const bool words = program.kind == DspKind::HostPort;
    img.entry = words ? kHostPortEntry : kDsp5502Entry;
    Section marker;
    marker.address = img.entry;
    for (uint16_t w : marker_words(program.behaviour, program.file))
    {
        marker.bytes.push_back(uint8_t(w & 0xFF));
        marker.bytes.push_back(uint8_t(w >> 8));
    }
    Section code;
    code.address = uint16_t(img.entry + (words ? 0x100 : 0x200));
    code.bytes = body(program.file);
    img.sections = {marker, code};
    return img;
}

std::filesystem::path drivers_folder(const std::filesystem::path& root)
{
    return root / "system32" / "drivers";
}

unsigned write_programs(const std::filesystem::path& root, bool all)
{
    const std::filesystem::path folder = drivers_folder(root);
    std::filesystem::create_directories(folder);
    unsigned written = 0;
    for (const Program& p : programs())
    {
        const std::filesystem::path file = folder / p.file;
        std::error_code ec;
        if (!all && std::filesystem::exists(file, ec))
            continue;
        const std::vector<uint8_t> bytes = encode(program_image(p));
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            throw std::filesystem::filesystem_error("cannot write the image", file,
                                                    std::make_error_code(std::errc::io_error));
        ++written;
    }
    return written;
}

} // namespace fwimage
