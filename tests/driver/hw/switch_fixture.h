// The DSP doors' board (dsp_fixture.h) with its switch registers set by the
// bring-up's register maps, span records for the switch start-ups and
// layouts, and the device's last-error string and debug log in the forms
// the switch texts are checked in.
#pragma once

#include "dsp_fixture.h"

#include "core/LastError.h"
#include "hw/CtInterface.h"
#include "hw/Switch812.h"
#include "kernel/debug.h"
#include "kernel/rtl.h"

#include <string>
#include <vector>

namespace switch_test
{

class SwitchFixture : public dsp_test::DspFixture
{
  protected:
    void Boot(uint16_t code, std::vector<std::string> options = {})
    {
        DspFixture::Boot(code, std::move(options));
        Init812Regs(pB);
        InitCTInterfaceRegs(pB);
        BSetLastError(pdx, u"");
    }

    // Gives the board n zeroed span records (the test sets their fields).
    void Spans(size_t n)
    {
        spans.assign(n, PCM{});
        pB->pPcm = spans.data();
        pB->ucMaxPcm = UCHAR(n);
    }

    void TearDown() override
    {
        if (pB != nullptr)
            pB->pPcm = nullptr;
        DspFixture::TearDown();
    }

    std::string LastError() const
    {
        return kernel::utf8_from_utf16(pdx->LastError.Buffer, pdx->LastError.Length / 2);
    }

    // The debug texts since the last call (or Boot).
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out = kernel::debug_log();
        kernel::clear_debug_log();
        return out;
    }

    std::vector<PCM> spans;
};

} // namespace switch_test
