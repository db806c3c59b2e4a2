// kvfwimage: writes the DSP firmware images of this system into the drivers
// folder of a machine root.
//
//   kvfwimage [--all] <root>   the images missing there (every image with --all)
//   kvfwimage --list           the image files and their programs
#include "fwimage/fwimage.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    bool all = false;
    const char* root = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--list") == 0)
        {
            for (const auto& p : fwimage::programs())
                std::printf("%-12s %s\n", p.file.c_str(), sim::dsp::behaviour_name(p.behaviour));
            return 0;
        }
        if (std::strcmp(argv[i], "--all") == 0)
            all = true;
        else if (argv[i][0] == '-' || root != nullptr)
        {
            std::fprintf(stderr, "usage: kvfwimage [--all] <root> | --list\n");
            return 2;
        }
        else
            root = argv[i];
    }
    if (root == nullptr)
    {
        std::fprintf(stderr, "usage: kvfwimage [--all] <root> | --list\n");
        return 2;
    }
    try
    {
        const unsigned n = fwimage::write_programs(root, all);
        std::printf("%u images written into %s\n", n, fwimage::drivers_folder(root).string().c_str());
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "kvfwimage: %s\n", e.what());
        return 1;
    }
    return 0;
}
