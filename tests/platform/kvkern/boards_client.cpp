// A program of the board library's tests: enables the boards from each
// configuration file named on its command line in turn, prints what the
// library reports, and disables them at the end.
#include "kvkern.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: kvkern_boards_client prompt.ini kvcfg.ini...\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    for (int a = 2; a < argc; ++a)
    {
        char text[KVD_LASTERR_SIZE] = {};
        if (KvdSys_EnableBoardEx(argv[a], argv[1]) != 0)
        {
            KvdSys_GetLastErrMsg(text);
            std::printf("enable failed (%d): %s\n", KvdSys_GetLastErrMsgCode(), text);
            continue;
        }
        const int boards = KvdSys_GetMaxUsableBoard();
        std::printf("boards %d channels %d spans %d\n", boards, KvdSys_GetMaxCh(), KvdSys_GetMaxPcm());
        for (int i = 0; i < boards; ++i)
            std::printf("board %d serial %d\n", i, KvdSys_GetBoardSerialNo(i));
    }
    KvdSys_DisableBoard();
    std::printf("disabled: boards %d\n", KvdSys_GetMaxUsableBoard());
    return 0;
}
