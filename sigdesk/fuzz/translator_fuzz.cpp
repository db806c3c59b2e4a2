// libFuzzer target: the MSU translator on arbitrary bytes, with every
// combination of the display options, the 14-to-24-bit conversion, and the
// re-translation of list rows made from the same bytes.
#include "sigdesk/strings.h"
#include "sigdesk/translator.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    if (size > 0xFFFF)
        size = 0xFFFF;
    sigdesk::set_text_language((flags & 0x80) ? sigdesk::kLangChinese : sigdesk::kLangEnglish);
    sigdesk::DisplayOptions o;
    o.point_codes = flags & 1;
    o.show_snm = flags & 2;
    o.show_snt = flags & 4;
    o.auto_translate = flags & 8;

    // The MSU in a buffer of its exact size, so that any overread is seen.
    std::unique_ptr<uint8_t[]> msu(new uint8_t[size ? size : 1]);
    std::memcpy(msu.get(), data, size);
    sigdesk::Line line;
    sigdesk::TranslateMsu(static_cast<uint16_t>(size), msu.get(), line, o);
    if (line.size() >= sigdesk::kLineCapacity)
        __builtin_trap();

    std::vector<uint8_t> in(data, data + size), out;
    if (sigdesk::ConvertMsuLabel14To24(in, out))
    {
        sigdesk::Line converted;
        sigdesk::TranslateMsu(static_cast<uint16_t>(out.size()), out.data(), converted, o);
    }

    // A list row: as the drain writes hex rows, and the raw bytes as text.
    sigdesk::Line row;
    row.append("12:34:56 7 8#: ");
    sigdesk::AppendHex(static_cast<uint16_t>(size), msu.get(), row);
    std::string result;
    o.auto_translate = false;
    sigdesk::RetranslateRow(row.str(), (flags & 0x10) ? 14 : 24, o, &result);
    sigdesk::RetranslateRow(std::string(reinterpret_cast<const char*>(data), size), (flags & 0x10) ? 14 : 24,
                            o, &result);
    return 0;
}
