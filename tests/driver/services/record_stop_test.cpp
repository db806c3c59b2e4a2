// The record stop on a terminator digit, reached as the DTMF receiver
// reaches it: through the board's operation table.
#include "record_fixture.h"

#include <cstring>

namespace rec_test
{
namespace
{

const UCHAR kStopByDtmf = 8;

struct StopCase
{
    const char* name;
    uint16_t code;
    UCHAR state;
    const char* digits;
    UCHAR digit;
    bool stops;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopOnDigit : public RecordFixture, public ::testing::WithParamInterface<StopCase>
{
};

const USHORT kValue = 0x0123;

TEST_P(StopOnDigit, StopsOnlyARunningRecordOnOneOfItsDigits)
{
    const StopCase& k = GetParam();
    BootRecord(k.code, 2);
    const bool hpi = k.code == 16;
    PCHANNEL c = Ch(1);
    if (!hpi)
        Place5502(1, 5);
    std::strcpy(c->Rec.szTermDigits, k.digits);
    c->ucRecState = k.state;
    c->wCtrlWord = 0x1285;    // record nibble 0x80 on the host-port board
    c->wHdcCtrlWord = 0x1251; // record field 0x50 on the DSP5502 board
    spans[0].dwRecTsMask = 0x11;
    c->ucStatusPollFlags = 0x10;
    ASSERT_NE(pB->ops.RecStopOnDtmf, nullptr);
    pB->ops.RecStopOnDtmf(c, k.digit, kValue);

    if (!k.stops)
    {
        EXPECT_TRUE(Posted().empty());
        EXPECT_EQ(c->ucRecState, k.state);
        return;
    }
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kStopByDtmf, 1, U16(0x0123))}));
    EXPECT_EQ(c->ucRecState, 0);
    EXPECT_EQ(c->ucStatusPollFlags, 0x10) << "the poll bit stays";
    if (hpi)
    {
        EXPECT_EQ(c->wCtrlWord, 0x1205);
        EXPECT_EQ(DspAtSel(c->ucDspSel).word(c->wCtrlWordAddr), 0x1205);
    }
    else
    {
        EXPECT_EQ(c->wHdcCtrlWord, 0x1201);
        EXPECT_EQ(Dsp5502(3).word(0x96C8 + 4 * 46 + 4), 0x1201);
        EXPECT_EQ(spans[0].dwRecTsMask, 0x01u) << "timeslot 5's bit cleared";
    }
}

INSTANTIATE_TEST_SUITE_P(Record, StopOnDigit,
                         ::testing::Values(StopCase{"HostPortDigitInTheSet", 16, 1, "0#*", '#', true},
                                           StopCase{"HostPortWhileStarting", 16, 3, "5", '5', true},
                                           StopCase{"HostPortDigitNotInTheSet", 16, 1, "0#*", '5', false},
                                           StopCase{"HostPortIdle", 16, 0, "#", '#', false},
                                           StopCase{"HostPortNoDigits", 16, 1, "", '#', false},
                                           StopCase{"HostPortNulDigit", 16, 1, "", 0, false},
                                           StopCase{"Dsp5502DigitInTheSet", 300, 1, "12A", 'A', true},
                                           StopCase{"Dsp5502DigitNotInTheSet", 300, 1, "12A", 'B', false},
                                           StopCase{"Dsp5502Idle", 300, 0, "12A", '1', false}),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
} // namespace rec_test
