// Files of the drivers folder and the firmware image format: files read
// whole or not at all, replaced whole, and images refused whole when their
// header or a section runs past the end of the file.
#include "hw/BinFile.h"

#include "kernel/files.h"
#include "kernel/kernel.h"
#include "kernel/pool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<uint8_t>;

struct BinFiles : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
    fs::path root;

    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "kvbin-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        fs::create_directories(root / "system32" / "drivers");
        kernel::set_system_root(root.string());
    }
    void TearDown() override { fs::remove_all(root); }

    void Put(const std::string& name, const Bytes& bytes)
    {
        std::ofstream f(root / "system32" / "drivers" / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes Get(const std::string& name)
    {
        std::ifstream f(root / "system32" / "drivers" / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    // The file as LoadBinFile gives it; nullopt-like: empty and *loaded false.
    Bytes Load(const char16_t* name, bool* loaded)
    {
        ULONG len = 0xDEAD;
        PVOID p = LoadBinFileW(name, &len);
        *loaded = p != nullptr;
        if (p == nullptr)
        {
            EXPECT_EQ(len, 0xDEADu) << "the length is left alone";
            return {};
        }
        Bytes out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + len);
        ExFreePool(p);
        return out;
    }
};

TEST_F(BinFiles, AFileIsReadWholeWithItsLength)
{
    Put("fw47.dat", {1, 2, 3, 4, 5});
    bool loaded = false;
    EXPECT_EQ(Load(u"FW47.DAT", &loaded), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_TRUE(loaded);
}

TEST_F(BinFiles, AMissingOrEmptyFileIsNotLoaded)
{
    Put("empty.dat", {});
    for (const char16_t* name : {u"none.dat", u"empty.dat"})
    {
        bool loaded = true;
        Load(name, &loaded);
        EXPECT_FALSE(loaded);
    }
}

TEST_F(BinFiles, SavingReplacesTheWholeFile)
{
    Put("aecoef11c123.dat", {9, 9, 9, 9, 9, 9});
    const uint8_t data[] = {1, 2, 3};
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"aecoef11c123.dat");
    SaveBinFile(&name, data, sizeof data);
    EXPECT_EQ(Get("aecoef11c123.dat"), (Bytes{1, 2, 3}));
    RtlInitUnicodeString(&name, u"new.dat");
    SaveBinFile(&name, data, 2);
    EXPECT_EQ(Get("new.dat"), (Bytes{1, 2}));
}

// The sections an image gives: (address, byte length, words).
struct Seen
{
    uint16_t address;
    uint16_t bytes;
    std::vector<uint16_t> words;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Sections(const DSP_IMAGE& img)
{
    std::vector<Seen> out;
    DSP_IMAGE_CURSOR c = {};
    DSP_IMAGE_SECTION s;
    while (DspImageNextSection(&img, &c, &s))
        out.push_back({s.wLoadAddr, s.wBytes, std::vector<uint16_t>(s.pwData, s.pwData + s.nWords)});
    return out;
}

struct ImageCase
{
    const char* what;
    Bytes bytes;
    bool accepted;
    std::vector<Seen> sections;
};

TEST(DspImage, HeaderAndSectionsMustLieInsideTheFile)
{
    const ImageCase cases[] = {
        {"no section", {2, 0, 0x34, 0x12, 0, 0}, true, {}},
        {"shorter than the header", {2, 0, 0x34, 0x12, 0}, false, {}},
        {"a count with no section", {2, 0, 0x34, 0x12, 1, 0}, false, {}},
        {"a section header cut short", {2, 0, 0x34, 0x12, 1, 0, 0x00, 0x80, 2}, false, {}},
        {"one section",
         {2, 0, 0x34, 0x12, 1, 0, 0x00, 0x80, 4, 0, 0x11, 0x22, 0x33, 0x44},
         true,
         {{0x8000, 4, {0x2211, 0x4433}}}},
        {"an odd length carries its filled last word",
         {2, 0, 0, 0, 1, 0, 0x10, 0, 7, 0, 1, 0, 2, 0, 3, 0, 4, 0xAA},
         true,
         {{0x0010, 7, {1, 2, 3, 0xAA04}}}},
        {"an odd length without its filling byte",
         {2, 0, 0, 0, 1, 0, 0x10, 0, 7, 0, 1, 0, 2, 0, 3, 0, 4},
         false,
         {}},
        {"a section running past the end", {2, 0, 0, 0, 1, 0, 0x10, 0, 0xFF, 0xFF, 1, 0}, false, {}},
        {"an empty section takes no data",
         {2, 0, 0, 0, 2, 0, 0x10, 0, 0, 0, 0x20, 0, 2, 0, 5, 6},
         true,
         {{0x0010, 0, {}}, {0x0020, 2, {0x0605}}}},
        {"a second section missing", {2, 0, 0, 0, 2, 0, 0x10, 0, 2, 0, 5, 6}, false, {}},
        {"bytes after the last section are left",
         {2, 0, 0, 0, 1, 0, 0x10, 0, 2, 0, 5, 6, 7, 8, 9},
         true,
         {{0x0010, 2, {0x0605}}}},
    };
    for (const ImageCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Words of the image aligned as in a pool buffer.
        std::vector<uint16_t> aligned((c.bytes.size() + 1) / 2);
        std::memcpy(aligned.data(), c.bytes.data(), c.bytes.size());
        DSP_IMAGE img;
        ASSERT_EQ(DspImageOpen(&img, aligned.data(), ULONG(c.bytes.size())), c.accepted ? 1u : 0u);
        if (!c.accepted)
        {
            EXPECT_TRUE(Sections(img).empty()) << "a refused image gives no section";
            continue;
        }
        EXPECT_EQ(img.wType, 2);
        EXPECT_EQ(img.wStartAddr, c.bytes[2] | (c.bytes[3] << 8));
        EXPECT_EQ(Sections(img), c.sections);
    }
}

} // namespace
