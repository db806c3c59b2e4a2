// The DSP words of the code-284 IP voice streams.
#include "hw/IpStreamWords.h"

#include "hw/ChDspAddr.h"
#include "hw/HostPort.h"

namespace
{

USHORT ReadAt(PCHANNEL pCh, USHORT wAddr)
{
    io_SetChDspAddr(pCh, wAddr, pCh->pBoard);
    return HpiReadData(pCh->pHpiReg);
}

VOID WriteAt(PCHANNEL pCh, USHORT wAddr, USHORT wValue)
{
    io_SetChDspAddr(pCh, wAddr, pCh->pBoard);
    HpiWriteData(pCh->pHpiReg, wValue);
}

IP_STREAM& Down(PCHANNEL pCh)
{
    return pCh->IpStream[IP_STREAM_DOWN];
}

IP_STREAM& Up(PCHANNEL pCh)
{
    return pCh->IpStream[IP_STREAM_UP];
}

} // namespace

VOID io_IPWriteDwnWritePtr(PCHANNEL pCh, USHORT wPos)
{
    WriteAt(pCh, Down(pCh).wWrPtrAddr, wPos);
}

USHORT io_IPReadDwnReadPtr(PCHANNEL pCh)
{
    return ReadAt(pCh, Down(pCh).wRdPtrAddr);
}

USHORT io_IPReadDwnWritePtr(PCHANNEL pCh)
{
    return ReadAt(pCh, Down(pCh).wWrPtrAddr);
}

VOID io_IPWriteUpReadPtr(PCHANNEL pCh, USHORT wPos)
{
    WriteAt(pCh, Up(pCh).wRdPtrAddr, wPos);
}

USHORT io_IPReadUpReadPtr(PCHANNEL pCh)
{
    return ReadAt(pCh, Up(pCh).wRdPtrAddr);
}

USHORT io_IPReadUpWritePtr(PCHANNEL pCh)
{
    return ReadAt(pCh, Up(pCh).wWrPtrAddr);
}

VOID io_IPWriteDwnCtrl(PCHANNEL pCh)
{
    WriteAt(pCh, Down(pCh).wCtrlAddr, Down(pCh).wCtrl);
}

VOID io_IPWriteUpCtrl(PCHANNEL pCh)
{
    WriteAt(pCh, Up(pCh).wCtrlAddr, Up(pCh).wCtrl);
}

VOID io_IPWriteDspBlock(PCHANNEL pCh, USHORT wAddr, const UCHAR* pData, USHORT n)
{
    io_SetChDspAddr(pCh, USHORT(wAddr - 1), pCh->pBoard);
    (void)HpiWriteBytes(pCh->pHpiReg, pData, n);
}

USHORT io_IPReadDspBlock(PCHANNEL pCh, USHORT wAddr, PUCHAR pBuf, USHORT n)
{
    io_SetChDspAddr(pCh, wAddr, pCh->pBoard);
    return USHORT(HpiReadBytes(pCh->pHpiReg, pBuf, n));
}
