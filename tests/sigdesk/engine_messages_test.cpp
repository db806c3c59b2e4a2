// Every MSU the stand-in engine sends, in both point-code lengths, run
// through the console's translator as the display-queue drain runs it: each
// one translates in full.
#include "kvss7/engine.h"
#include "sigdesk/strings.h"
#include "sigdesk/translator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace sigdesk;

namespace
{

// The translated lines of every MSU record the engine queues in a minute of
// traffic with a link failing now and then.
std::vector<std::string> engine_lines(int pc_length)
{
    kvss7::Config c = kvss7::Config::parse("[Server]\nPointCodeLength=" + std::to_string(pc_length) + "\n");
    c.traffic_ms = 20;
    c.flap_ms = 7000;
    c.sltm_ms = 2000;
    kvss7::Engine e(c);
    EXPECT_TRUE(e.start(0)) << e.error_text();
    e.server()->nShowSendMsu = 1;
    e.server()->nShowRcvMsu = 1;
    DisplayOptions o;
    o.point_codes = true;
    std::vector<std::string> lines;
    for (uint64_t t = 100; t <= 60000; t += 100)
    {
        e.advance_to(t);
        int link = 0;
        uint8_t* rec = nullptr;
        while (e.pop(&link, &rec))
        {
            if (rec[0] != SS7Q_MSU_SENT && rec[0] != SS7Q_MSU_RECEIVED)
                continue;
            std::vector<uint8_t> msu(rec + 4, rec + 4 + (rec[2] | rec[3] << 8));
            if (pc_length == 14)
            {
                std::vector<uint8_t> converted;
                EXPECT_EQ(ConvertMsuLabel14To24(msu, converted), 1);
                msu.swap(converted);
            }
            Line line;
            EXPECT_EQ(TranslateMsu(static_cast<uint16_t>(msu.size()), msu.data(), line, o), 1);
            lines.push_back(line.str());
        }
    }
    return lines;
}

} // namespace

TEST(EngineMessagesTest, EveryMessageOfTheEngineTranslatesInFull)
{
    set_text_language(kLangEnglish);
    // What the engine's call flows, circuit-group flows, link tests and
    // route management send.
    const char* kinds[] = {"TUP IAM ",  "TUP IAI ",  "TUP ACM ",  "TUP ANC ",  "TUP CLF ",   "TUP RLG ",
                           "TUP MGB ",  "TUP MBA ",  "TUP GRS ",  "TUP GRA ",  "ISUP IAM ",  "ISUP ACM ",
                           "ISUP ANM ", "ISUP REL ", "ISUP RLC ", "ISUP CGB ", "ISUP CGBA ", "ISUP GRS ",
                           "ISUP GRA ", " SLTM ",    " SLTA ",    "SNM "};
    for (int bits : {24, 14})
    {
        const std::vector<std::string> lines = engine_lines(bits);
        std::set<std::string> seen;
        for (const std::string& line : lines)
        {
            EXPECT_EQ(line.find(kShortMsuText), std::string::npos) << bits << " bits: " << line;
            EXPECT_EQ(line.find("???"), std::string::npos) << bits << " bits: " << line;
            // A maintenance-blocking acknowledgement repeats the range and
            // the status of the blocking it acknowledges.
            if (line.find("TUP MBA ") != std::string::npos)
            {
                EXPECT_NE(line.find(" Range=0f State=ff 00 "), std::string::npos) << line;
            }
            for (const char* k : kinds)
                if (line.find(k) != std::string::npos)
                    seen.insert(k);
        }
        for (const char* k : kinds)
            EXPECT_TRUE(seen.count(k)) << bits << " bits: no \"" << k << "\" in " << lines.size() << " lines";
    }
}
