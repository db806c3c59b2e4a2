// The firmware image builder: the image format byte by byte, the marker
// every program starts with, and the images written into a machine root.
#include "fwimage/fwimage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

TEST(FwImage, EncodesHeaderSectionsAndTheFillingByte)
{
    fwimage::Image img;
    img.type = 86;
    img.entry = 0x1234;
    img.sections = {{0x8000, {1, 2, 3}}, {0x10, {}}};
    EXPECT_EQ(fwimage::encode(img),
              (std::vector<uint8_t>{86, 0, 0x34, 0x12, 2, 0, 0x00, 0x80, 3, 0, 1, 2, 3, 0, 0x10, 0, 0, 0}));
}

TEST(FwImage, TheMarkerNamesBehaviourAndFile)
{
    EXPECT_EQ(fwimage::marker_words(sim::dsp::Behaviour::Fax, "fw18.dat"),
              (std::vector<uint16_t>{0x564B, 0x5746, 3, 8, 0x7766, 0x3831, 0x642E, 0x7461}));
}

TEST(FwImage, AProgramHasItsMarkerAtTheEntryAndAnOddBody)
{
    const fwimage::Program* p = fwimage::find_program("fw22_3.dat");
    ASSERT_NE(p, nullptr);
    const fwimage::Image img = fwimage::program_image(*p);
    ASSERT_EQ(img.sections.size(), 2u);
    EXPECT_EQ(img.sections[0].address, img.entry);
    EXPECT_EQ(img.sections[0].bytes.size(), 18u);
    EXPECT_EQ(img.sections[1].bytes.size() % 2, 1u);
    EXPECT_EQ(fwimage::find_program("fw03.dat"), nullptr);
}

TEST(FwImage, WritesTheMissingImagesIntoTheDriversFolder)
{
    std::string tmpl = (fs::temp_directory_path() / "kvfw-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path root = tmpl;
    const size_t all = fwimage::programs().size();
    EXPECT_EQ(fwimage::write_programs(root), all);
    const fs::path kept = root / "system32" / "drivers" / "fw47.dat";
    ASSERT_TRUE(fs::exists(kept));
    std::ofstream(kept, std::ios::trunc) << "mine";
    fs::remove(root / "system32" / "drivers" / "fw01.dat");
    EXPECT_EQ(fwimage::write_programs(root), 1u);
    EXPECT_EQ(fs::file_size(kept), 4u) << "an image that is there is left alone";
    EXPECT_EQ(fwimage::write_programs(root, true), all);
    EXPECT_NE(fs::file_size(kept), 4u);
    fs::remove_all(root);
}

} // namespace
