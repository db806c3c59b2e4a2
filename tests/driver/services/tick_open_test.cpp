// A board of the 8et family brought up through its device ticks through the
// driver's own 9054 core: its DMA fetches the span's record ring from the
// voice DSP into the span buffer every tick, and each tick posts SYS_TICK.
#include "open_fixture.h"

#include "core/Isr.h"

namespace
{

class TickOpen : public open_test::Open
{
};

TEST_F(TickOpen, BroughtUpBoardTicksThroughTheCoreAndFetchesItsRecordRing)
{
    Boot(290);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(120, 4);
    rec.b()->dwWorkMode = 0;
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PDEVICE_EXTENSION pdx = Ext();
    PPCM pPcm = &pdx->pBoard->pPcm[1];
    ASSERT_NE(pPcm->pRecDmaBuf, nullptr);
    std::vector<uint8_t> ring(680);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        sim::dsp::Dsp& vox = *board->local->dsp(pPcm->ucVoxDspSel);
        for (size_t i = 0; i < ring.size(); i += 2)
        {
            ring[i] = uint8_t(i);
            ring[i + 1] = uint8_t(i >> 8 | 0x80);
            vox.set_word(uint32_t(0xB040 + i), uint16_t(ring[i] | ring[i + 1] << 8));
        }
        vox.set_word(0xDCE0 + 2, uint16_t((0xB040 + 680) / 2));
    }
    machine.run_ticks(3);
    EXPECT_EQ(pdx->dwIntCount, 3u);
    EXPECT_EQ(pPcm->wDmaRdPos, 680);
    EXPECT_EQ(std::vector<uint8_t>(pPcm->pRecDmaBuf, pPcm->pRecDmaBuf + 680), ring);
    EXPECT_EQ(board->tick->enable_byte(), 0x0F);
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
}

} // namespace
