// A simulated board started by the driver with its BOARD identified (the DSP
// doors' fixture), a machine root whose drivers folder holds this system's
// firmware images, and helpers to give the board spans, signalling DSP
// entries and damaged images.
#pragma once

#include "bringup/Firmware.h"
#include "dsp_fixture.h"
#include "fwimage/fwimage.h"
#include "kernel/rtl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fw_test
{

namespace fs = std::filesystem;

// A DSP and the image it runs.
using Loaded = std::vector<std::pair<unsigned, std::string>>;

class FwFixture : public dsp_test::DspFixture
{
  public:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "kvfw-root-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        fwimage::write_programs(root);
        machine.set_root(root);
    }

    void Boot(uint16_t code, std::vector<std::string> options = {})
    {
        DspFixture::Boot(code, std::move(options));
        machine.bus().set_trace(false);
        for (SSX_DSP& e : pB->pSsxDsp)
            e.dwResType = 0xFFFFFFFF; // free, as the signalling set-up leaves them
    }

    void TearDown() override
    {
        if (pB != nullptr && pB->pPcm != nullptr)
        {
            ExFreePoolWithTag(pB->pPcm, BOARD_POOL_TAG);
            pB->pPcm = nullptr;
        }
        DspFixture::TearDown();
        fs::remove_all(root);
    }

    // n zero-filled span records.
    void Spans(unsigned n)
    {
        pB->ucMaxPcm = UCHAR(n);
        pB->pPcm = static_cast<PPCM>(ExAllocatePoolWithTag(NonPagedPool, sizeof(PCM) * n, BOARD_POOL_TAG));
        ASSERT_NE(pB->pPcm, nullptr);
        std::memset(static_cast<void*>(pB->pPcm), 0, sizeof(PCM) * n);
        for (unsigned p = 0; p < n; ++p)
        {
            pB->pPcm[p].ucPcmId = UCHAR(p);
            pB->pPcm[p].ucSsx = 0xFF;
            pB->pPcm[p].nSs7SignalingTS = 16;
            pB->pPcm[p].dwBaudRate = 64;
        }
    }
    PCM& Span(unsigned p) { return pB->pPcm[p]; }

    // A signalling DSP entry: kind and the spans of its links.
    void Sig(unsigned n, ULONG kind, std::vector<UCHAR> spans = {})
    {
        SSX_DSP& e = pB->pSsxDsp[n];
        e.dwResType = kind;
        e.ucSsxNum = UCHAR(spans.size());
        for (size_t k = 0; k < spans.size() && k < 4; ++k)
            e.ucPcmList[k] = spans[k];
    }

    void PutFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream f(fwimage::drivers_folder(root) / name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void PutImage(const std::string& name, const fwimage::Image& img) { PutFile(name, fwimage::encode(img)); }
    void RemoveFile(const std::string& name) { fs::remove(fwimage::drivers_folder(root) / name); }
    // The image as this system builds it, cut to n bytes.
    void Truncate(const std::string& name, size_t n)
    {
        std::vector<uint8_t> b = fwimage::encode(fwimage::program_image(*fwimage::find_program(name)));
        b.resize(n);
        PutFile(name, b);
    }

    // Identifies the board again in usage mode 1.
    void UsageMode1()
    {
        pB->ucUsageMode = 1;
        ASSERT_EQ(InitBoardMode(pB), 1);
        board->window->take_unmodelled();
    }

    std::string LastError() const
    {
        return kernel::utf8_from_utf16(pdx->LastError.Buffer, pdx->LastError.Length / 2);
    }

    // The running DSPs of the host port by slot, and the DSP5502s by index,
    // with their images.
    Loaded HostLoaded() const
    {
        Loaded out;
        for (unsigned s = 0; s < board->host_port_dsps.size(); ++s)
            if (board->host_port_dsps[s] && board->host_port_dsps[s]->running())
                out.emplace_back(s, board->host_port_dsps[s]->program().image);
        return out;
    }
    Loaded Loaded5502() const
    {
        Loaded out;
        for (unsigned n = 0; n < board->dsp5502s.size(); ++n)
            if (board->dsp5502s[n] && board->dsp5502s[n]->running())
                out.emplace_back(n, board->dsp5502s[n]->program().image);
        return out;
    }
    sim::dsp::Dsp& Host(unsigned slot) { return *board->host_port_dsps.at(slot); }
    sim::dsp::Dsp& D5502(unsigned n) { return *board->dsp5502s.at(n); }

    fs::path root;
};

// A parameterised test's name from its case's description.
struct CaseName
{
    template <class P> std::string operator()(const ::testing::TestParamInfo<P>& info) const
    {
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    }
};

// Loaded lists built in a table: the same image on a run of DSPs.
inline Loaded On(std::initializer_list<unsigned> dsps, const std::string& image)
{
    Loaded out;
    for (unsigned d : dsps)
        out.emplace_back(d, image);
    return out;
}
inline Loaded operator+(Loaded a, const Loaded& b)
{
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

} // namespace fw_test
