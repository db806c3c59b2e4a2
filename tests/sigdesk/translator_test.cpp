#include "sigdesk/strings.h"
#include "sigdesk/translator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace sigdesk;

namespace
{

using Bytes = std::vector<uint8_t>;

std::string translate(const Bytes& m, DisplayOptions o = {}, int* result = nullptr)
{
    Line line;
    int r = TranslateMsu(static_cast<uint16_t>(m.size()), m.data(), line, o);
    if (result)
        *result = r;
    return line.str();
}

// A 24-bit label: SIO, DPC 3 bytes, OPC 3 bytes.
Bytes label(uint8_t sio)
{
    return {sio, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04};
}

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TranslatorTest : public ::testing::Test
{
  protected:
    void SetUp() override { set_text_language(kLangEnglish); }
    void TearDown() override { set_text_language(kLangEnglish); }
};

} // namespace

TEST_F(TranslatorTest, CircuitWordSplitsIntoSpanAndSlot)
{
    const uint8_t w[2] = {0x45, 0x01}; // 0x0145: span 10, slot 5
    EXPECT_EQ(GetCicPcm(w), 10);
    EXPECT_EQ(GetCicTs(w), 5);
    const uint8_t top[2] = {0xFF, 0xFF};
    EXPECT_EQ(GetCicPcm(top), 0x7F);
    EXPECT_EQ(GetCicTs(top), 0x1F);
}

TEST_F(TranslatorTest, HexDumpAndPointCodePrefix)
{
    Line line;
    const Bytes m{0x00, 0xab, 0x10};
    EXPECT_EQ(AppendHex(3, m.data(), line), 1);
    EXPECT_EQ(line.str(), " 00 ab 10");

    DisplayOptions o;
    o.point_codes = true;
    EXPECT_EQ(translate(cat(label(0x83), {0x09, 0x01}), o), "DPC=1.2.3 OPC=4.5.6 SCCP  09 01");
}

TEST_F(TranslatorTest, ServiceIndicatorFamilies)
{
    struct Case
    {
        Bytes msu;
        const char* line;
    } cases[] = {
        {cat(label(0x80), {0x07, 0x54, 0x02}), "SNM  07 54 02"},
        {cat(label(0x83), {0x09}), "SCCP  09"},
        {cat(label(0x86), {0x0a}), "DUP1  0a"},
        {cat(label(0x87), {0x0b}), "DUP2  0b"},
        {cat(label(0x82), {0x01}), "???  82 03 02 01 06 05 04 01"},
        {Bytes{0x8C, 0x01}, "???  8c 01"},
        {cat(label(0x81), {0x00, 0x11, 0x40, 0xa1, 0xa2, 0xa3, 0xa4}), "SNT SLC=0 SLTM len=4: a1 a2 a3 a4"},
        {cat(label(0x81), {0x03, 0x21, 0x20, 0x55, 0x66}), "SNT SLC=3 SLTA len=2: 55 66"},
        {cat(label(0x81), {0x03, 0x14, 0x20}), "SNT ???? "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(c.msu), c.line);
}

TEST_F(TranslatorTest, SnmAndSntFiltersSuppressTheLineButNotThePrefix)
{
    DisplayOptions o;
    o.show_snm = false;
    o.show_snt = false;
    o.point_codes = true;
    int r = -1;
    EXPECT_EQ(translate(cat(label(0x80), {0x17}), o, &r), "DPC=1.2.3 OPC=4.5.6 ");
    EXPECT_EQ(r, 0);
    translate(cat(label(0x81), {0x00, 0x11, 0x00}), o, &r);
    EXPECT_EQ(r, 0);
    translate(cat(label(0x83), {0x00}), o, &r);
    EXPECT_EQ(r, 1);
}

TEST_F(TranslatorTest, TupHeadings)
{
    struct Case
    {
        uint8_t heading;
        const char* name;
    } cases[] = {{0x06, "ANU"}, {0x14, "ACM"}, {0x16, "ANC"}, {0x17, "RLG"}, {0x46, "CLF"},
                 {0x31, "SAM"}, {0xF5, "EUM"}, {0x77, "RSC"}, {0x01, "???"}};
    for (const auto& c : cases)
    {
        // circuit word 0x0145: 10:5
        const std::string line = translate(cat(label(0x84), {0x45, 0x01, c.heading, 0xaa}));
        EXPECT_EQ(line, std::string("TUP ") + c.name + "  CIC=10:5 aa") << std::hex << int(c.heading);
    }
}

TEST_F(TranslatorTest, TupIamDigitsLowNibbleFirstWithoutCheck)
{
    // MP = 0x5000: five digits from 0x21 0x43 0x05.
    const Bytes iam = cat(label(0x84), {0x21, 0x00, 0x11, 0x0a, 0x00, 0x50, 0x21, 0x43, 0x05});
    EXPECT_EQ(translate(iam), "TUP IAM  CIC=1:1 CAT=0a MP=5000 CalledId=12345");
    const Bytes odd = cat(label(0x84), {0x21, 0x00, 0x11, 0x0a, 0x00, 0x20, 0xB1});
    EXPECT_EQ(translate(odd), "TUP IAM  CIC=1:1 CAT=0a MP=2000 CalledId=1;");
    set_text_language(kLangChinese);
    EXPECT_EQ(translate(iam), "TUP IAM  CIC=1:1 CAT=0a MP=5000 被叫=12345");
}

TEST_F(TranslatorTest, TupIaiNumberBlocksSkipNonDigits)
{
    // Two called digits, indicator 0x34: (0x34 & 0x1F) != 0x10, bit 2 set
    // (calling), bit 5 set (original called).
    const Bytes iai = cat(label(0x84), {0x21, 0x00, 0x21, 0x0a, 0x00, 0x20, 0x21, 0x34, 0x31, 0xB7,
                                        0x09,         // calling: 3 digits 7, (B skipped), 9
                                        0x20, 0x65}); // original called: 2 digits 5 6
    EXPECT_EQ(translate(iai),
              "TUP IAI  CIC=1:1 CAT=0a MP=2000 CalledId=12 1PO=34 CallerId=31,79 OrigianlCalledID=20,56");
    const Bytes first = cat(label(0x84), {0x21, 0x00, 0x21, 0x0a, 0x00, 0x00, 0x10, 0x21, 0x43});
    EXPECT_EQ(translate(first), "TUP IAI  CIC=1:1 CAT=0a MP=0000 CalledId= 1PO=10 CallerId=21,34");
}

TEST_F(TranslatorTest, TupCircuitGroupMessages)
{
    struct Case
    {
        Bytes body;
        const char* line;
    } cases[] = {
        {{0x98, 0x0f}, "TUP GRS  CIC=1:1 Range=0f"},
        {{0x18, 0x0f, 0xff, 0x7f}, "TUP MGB  CIC=1:1 Range=0f State=ff 7f "},
        {{0xA8, 0x07, 0x01}, "TUP GRA  CIC=1:1 Range=07 State=01 "},
        {{0x28, 0x00}, "TUP MBA  CIC=1:1 Range=00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(cat(cat(label(0x84), {0x21, 0x00}), c.body)), c.line);
}

TEST_F(TranslatorTest, IsupMessagesAndParameters)
{
    const Bytes head = cat(label(0x85), {0x07, 0x45, 0x01}); // SLS 7, CIC 10:5
    struct Case
    {
        Bytes body;
        const char* line;
    } cases[] = {
        {{0x09, 0x00}, "ISUP ANM   SLS=07, CIC=10:5 00"},
        {{0x06, 0x16, 0x14, 0x00}, "ISUP ACM   SLS=07, CIC=10:5 BCI=1416, Back Data: 00"},
        {{0x07, 0x01, 0x02}, "ISUP CON   SLS=07, CIC=10:5 BCI=0201, Back Data:"},
        {{0x03, 0x01, 0x00, 0xee}, "ISUP INR   SLS=07, CIC=10:5 IRI=0001, Back Data: ee"},
        {{0x04, 0x02, 0x00}, "ISUP INF   SLS=07, CIC=10:5 II=0002, Back Data:"},
        {{0x2C, 0x01, 0x00}, "ISUP CPG   SLS=07, CIC=10:5 EI=01, Back Data: 00"},
        {{0x0C, 0x02, 0x00, 0x02, 0x80, 0x90, 0x00},
         "ISUP REL   SLS=07, CIC=10:5 Cause indicator: 80 90, Back Data: 00"},
        {{0x2D, 0x01, 0x01, 0x33}, "ISUP UUI   SLS=07, CIC=10:5 UTUINF= 33, Back Data:"},
        {{0x10, 0x00}, "ISUP RLC   SLS=07, CIC=10:5 00"},
        {{0x17, 0x01, 0x01, 0x1f}, "ISUP GRS   SLS=07, CIC=10:5 Range=1f"},
        {{0x2A, 0x01, 0x01, 0x03}, "ISUP CQM   SLS=07, CIC=10:5 Range=03"},
        {{0x18, 0x00, 0x01, 0x02, 0x07, 0xff},
         "ISUP CGB   SLS=07, CIC=10:5 Inhibit type=00 Range=07, state= ff"},
        {{0x1A, 0x01, 0x01, 0x03, 0x0f, 0xff, 0x01},
         "ISUP CGBA  SLS=07, CIC=10:5 Inhibit type=01 Range=0f, state= ff 01"},
        {{0x29, 0x01, 0x02, 0x07, 0x00}, "ISUP GRA   SLS=07, CIC=10:5 Range=07, state= 00"},
        {{0x2B, 0x01, 0x02, 0x03, 0x03, 0x00, 0x02, 0x11, 0x22},
         "ISUP CQR   SLS=07, CIC=10:5 Range=03, circuit state indicator= 11 22"},
        {{0x02, 0x01, 0x03, 0x80, 0x21, 0x03, 0xaa},
         "ISUP SAM   SLS=07, CIC=10:5Subsequent number=123, Back Data: aa"},
        {{0x5A, 0x01}, "ISUP ???   SLS=07, CIC=10:5 01"},
        {{0xFF}, "ISUP TLS   SLS=07, CIC=10:5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(cat(head, c.body)), c.line);
}

TEST_F(TranslatorTest, IsupIamWithCalledAndOptionalCallingNumber)
{
    const Bytes head = cat(label(0x85), {0x00, 0x21, 0x00});
    // NOCI, FCI (2), CAT, TMR, ptr, ptr, L=5 (odd: 5 digits), 0x10, digits, then
    // the optional part: calling number (4 digits) and a propagation delay.
    const Bytes iam = cat(head, {0x01, 0x00, 0x60, 0x20, 0x0a, 0x00, 0x02, 0x07, 0x05, 0x83, 0x10, 0x21, 0x43,
                                 0x05, 0x0A, 0x04, 0x03, 0x13, 0x65, 0x87, 0x31, 0x02, 0x00, 0x05, 0x00});
    EXPECT_EQ(translate(iam),
              "ISUP IAM   SLS=00, CIC=1:1 NOCI=00, FCI=2060, CAT=0a, TMR=00, CalledId=83 10, 12345"
              ", 主叫号码=03 13, 5678, PARAM(31)= 00 05");
    // An optional part that begins with 0 shows no parameters.
    const Bytes none = cat(head, {0x01, 0x00, 0x60, 0x20, 0x0a, 0x00, 0x02, 0x04, 0x03, 0x03, 0x10, 0x21,
                                  0x00, 0x0A, 0x04, 0x03, 0x13, 0x65, 0x87});
    EXPECT_EQ(translate(none),
              "ISUP IAM   SLS=00, CIC=1:1 NOCI=00, FCI=2060, CAT=0a, TMR=00, CalledId=03 10, 12");
}

// Every MSU cut at every length reads nothing past its end: each cut lives
// in a buffer of its exact size, so the address sanitizer sees any overread.
// A cut inside a fixed field says that the MSU is short.
TEST_F(TranslatorTest, TruncatedMsusAreNotOverread)
{
    const Bytes full[] = {
        cat(label(0x85),
            {0x00, 0x21, 0x00, 0x01, 0x00, 0x60, 0x20, 0x0a, 0x00, 0x02, 0x07, 0x05, 0x83, 0x10,
             0x21, 0x43, 0x05, 0x0A, 0x04, 0x03, 0x13, 0x65, 0x87, 0x31, 0x02, 0x00, 0x05, 0x00}),
        cat(label(0x85), {0x07, 0x45, 0x01, 0x0C, 0x02, 0x00, 0x02, 0x80, 0x90}),
        cat(label(0x85), {0x07, 0x45, 0x01, 0x02, 0x01, 0x03, 0x80, 0x21, 0x03, 0xaa}),
        cat(label(0x85), {0x07, 0x45, 0x01, 0x2B, 0x01, 0x02, 0x03, 0x03, 0x00, 0x02, 0x11, 0x22}),
        cat(label(0x85), {0x07, 0x45, 0x01, 0x1A, 0x01, 0x01, 0x03, 0x0f, 0xff, 0x01}),
        cat(label(0x85), {0x07, 0x45, 0x01, 0x29, 0x01, 0x02, 0x07, 0x00}),
        cat(label(0x84), {0x21, 0x00, 0x21, 0x0a, 0x00, 0x20, 0x21, 0x34, 0x31, 0xB7, 0x09, 0x20, 0x65}),
        cat(label(0x84), {0x21, 0x00, 0x18, 0x0f, 0xff, 0x7f}),
        cat(label(0x81), {0x00, 0x11, 0x40, 0xa1, 0xa2, 0xa3, 0xa4}),
    };
    DisplayOptions o;
    o.point_codes = true;
    for (const Bytes& m : full)
    {
        EXPECT_EQ(translate(m).find(kShortMsuText), std::string::npos);
        for (size_t n = 0; n < m.size(); ++n)
        {
            std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
            std::copy(m.begin(), m.begin() + static_cast<long>(n), exact.get());
            Line line;
            TranslateMsu(static_cast<uint16_t>(n), exact.get(), line, o);
            // Label, circuit and message type are fixed fields of every family.
            if (n < 10)
            {
                EXPECT_NE(line.str().find(kShortMsuText), std::string::npos) << "length " << n;
            }
        }
    }
    // Cuts inside a length-counted field.
    const Bytes rel = full[1];
    EXPECT_NE(translate(Bytes(rel.begin(), rel.end() - 1)).find(kShortMsuText), std::string::npos);
    const Bytes sltm = full[8];
    EXPECT_NE(translate(Bytes(sltm.begin(), sltm.end() - 2)).find(kShortMsuText), std::string::npos);
    const Bytes mgb = full[7];
    EXPECT_NE(translate(Bytes(mgb.begin(), mgb.end() - 1)).find(kShortMsuText), std::string::npos);
}

TEST_F(TranslatorTest, PointersPastTheEndAreShort)
{
    // REL whose pointer jumps far beyond the MSU, SAM with a huge length.
    const Bytes rel = cat(label(0x85), {0x07, 0x45, 0x01, 0x0C, 0xF0});
    EXPECT_NE(translate(rel).find(kShortMsuText), std::string::npos);
    const Bytes sam = cat(label(0x85), {0x07, 0x45, 0x01, 0x02, 0x01, 0xFF, 0x00, 0x21});
    EXPECT_NE(translate(sam).find(kShortMsuText), std::string::npos);
}

TEST_F(TranslatorTest, LineNeverExceedsItsCapacity)
{
    Bytes big(0xFFFF, 0x33);
    big[0] = 0x83;
    Line line;
    TranslateMsu(static_cast<uint16_t>(big.size()), big.data(), line, DisplayOptions{});
    EXPECT_EQ(line.size(), kLineCapacity - 1);
}

TEST_F(TranslatorTest, Label14To24Conversion)
{
    // DPC 0x2A5B (5.75.3), OPC 0x1234 (2.70.4), SLS 9.
    const uint32_t l = 0x2A5Bu | 0x1234u << 14 | 9u << 28;
    const Bytes isup{0x85, uint8_t(l), uint8_t(l >> 8), uint8_t(l >> 16), uint8_t(l >> 24), 0x45, 0x01, 0x10};
    Bytes out;
    ASSERT_EQ(ConvertMsuLabel14To24(isup, out), 1);
    EXPECT_EQ(out, (Bytes{0x85, 0x03, 0x4B, 0x05, 0x04, 0x46, 0x02, 0x09, 0x45, 0x01, 0x10}));
    DisplayOptions o;
    o.point_codes = true;
    EXPECT_EQ(translate(out, o), "DPC=5.75.3 OPC=2.70.4 ISUP RLC   SLS=09, CIC=10:5");

    // TUP: the SLS and the next byte form a 12-bit circuit code.
    const uint32_t t = 0x2A5Bu | 0x1234u << 14 | 0x5u << 28;
    const Bytes tup{0x04, uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24), 0x14, 0x17};
    ASSERT_EQ(ConvertMsuLabel14To24(tup, out), 1);
    ASSERT_EQ(out.size(), tup.size() + 3);
    EXPECT_EQ(out[7], 0x45); // circuit 0x145
    EXPECT_EQ(out[8], 0x01);
    EXPECT_EQ(out[9], 0x17);
    EXPECT_EQ(translate(out), "TUP RLG  CIC=10:5");

    // Circuit 9:3 (word 0x123) in TUP MSUs of every network indicator and
    // priority: low 4 bits in the SLS field, the next 8 in the byte after.
    const uint32_t c = 0x2A5Bu | 0x1234u << 14 | 0x3u << 28;
    for (uint8_t sio : {0x04, 0x84, 0x44, 0xC4, 0x14, 0x24, 0xB4})
    {
        const Bytes m{sio, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24), 0x12, 0x17};
        ASSERT_EQ(ConvertMsuLabel14To24(m, out), 1);
        EXPECT_EQ(translate(out), "TUP RLG  CIC=9:3") << std::hex << int{sio};
    }

    EXPECT_EQ(ConvertMsuLabel14To24(Bytes{0x85, 1, 2, 3, 4}, out), 0);
}

TEST_F(TranslatorTest, RowRetranslation)
{
    DisplayOptions o;
    std::string line;
    EXPECT_EQ(RetranslateRow("10:20:30 5 2#:  84", 24, o, &line), Retranslation::AutoOn);
    o.auto_translate = false;
    // The row as the drain writes it: "%s %u %d#: " and " %02x" per byte.
    EXPECT_EQ(RetranslateRow("10:20:30 5 2#:  85 03 02 01 06 05 04 07 45 01 10 00", 24, o, &line),
              Retranslation::Done);
    EXPECT_EQ(line, "10:20:30 5 2#:  ISUP RLC   SLS=07, CIC=10:5 00");
    EXPECT_EQ(RetranslateRow("garbage", 24, o, &line), Retranslation::Failed);
    o.show_snm = false;
    EXPECT_EQ(RetranslateRow("01:02:03 0 0#:  80 03 02 01 06 05 04 00 17", 24, o, &line),
              Retranslation::Failed);

    std::string prefix;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ParseRow("01:02:03 4 5#:  0a ff", &prefix, &bytes));
    EXPECT_EQ(prefix, "01:02:03 4 5#:  ");
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0a, 0xff}));
}
