// SS1 CAS through the driver's own tick: a board of the 8et family brought up
// with an SS1 span reports, from its first scan on, the ABCD that its framer
// receives.
#include "open_fixture.h"

#include "kvdllcmd.h"

namespace
{

class Ss1Tick : public open_test::Open
{
  protected:
    // The SYS_SS1_CAS messages waiting for the library: channel, ABCD.
    std::vector<std::pair<unsigned, unsigned>> CasReports(PDEVICE_EXTENSION pdx)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        std::vector<std::pair<unsigned, unsigned>> out;
        PFIFO_CTRL q = pdx->pBoard->pQ_SysToDll;
        while (PFIFO_ITEM it = FIFO_PeekMsg(q))
        {
            FIFO_ITEM_HEAD head;
            std::memcpy(&head, it, sizeof head);
            if (head.ucCmd == SYS_SS1_CAS && head.wLen == 1)
                out.emplace_back(unsigned(head.wPara),
                                 reinterpret_cast<const UCHAR*>(it)[FIFO_ITEM_HEAD_SIZE]);
            FIFO_RemoveMsg(q);
        }
        return out;
    }
};

TEST_F(Ss1Tick, AnSs1SpanReportsTheAbcdItsFramerReceives)
{
    Boot(290);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(120, 4);
    rec.b()->dwWorkMode = 0;
    rec.b()->PcmCfg[0].ucSsx = 1;
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PDEVICE_EXTENSION pdx = Ext();
    machine.run_ticks(2);
    EXPECT_EQ(CasReports(pdx).size(), 30u) << "the first scan reports every channel of the span";
    const unsigned ch = pdx->pBoard->pPcm[0].wTsToCh[5];
    {
        kernel::Kernel::Scope scope(machine.kernel());
        board->idt.at(0)->span(0).set_rx_cas(5, 0x9);
    }
    machine.run_ticks(2);
    EXPECT_EQ(CasReports(pdx), (std::vector<std::pair<unsigned, unsigned>>{{ch, 0x9}}));
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
}

} // namespace
