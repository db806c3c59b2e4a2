// The MT9075 E1 framer.
#include "hw/Mt9075.h"

#include "hw/SpanStatus.h"

namespace
{

constexpr UCHAR kPageAddress = 0x20, kRegAddress = 0x30;
constexpr UCHAR kIdPage = 3, kIdReg = 15, kIdValue = 0xAA;
constexpr UCHAR kCasPage = 5;
constexpr ULONG kIdleStallUs = 500000;

VOID PortWrite(PUCHAR pReg, UCHAR v)
{
    WRITE_REGISTER_UCHAR(pReg, v);
    KeMemoryBarrier();
}

VOID Address9075(PPCM pPcm, UCHAR ucPage, UCHAR ucReg)
{
    PortWrite(pPcm->pFramerAddrReg, kPageAddress);
    PortWrite(pPcm->pFramerDataReg, ucPage);
    PortWrite(pPcm->pFramerAddrReg, UCHAR(ucReg | kRegAddress));
}

VOID SendCasPair(PPCM pPcm, PCHANNEL pCh, PCHANNEL pPartner, UCHAR ucCas, BOOLEAN bSs1)
{
    if (pPartner == nullptr)
        pPartner = pCh;
    if (bSs1)
        pCh->Ss1.ucSs1TxCas = ucCas;
    else
        pCh->ucEmTxCas = ucCas;
    PCHANNEL pLow = pCh->ucTs < pPartner->ucTs ? pCh : pPartner;
    PCHANNEL pHigh = pLow == pCh ? pPartner : pCh;
    const UCHAR lowCas = bSs1 ? pLow->Ss1.ucSs1TxCas : pLow->ucEmTxCas;
    const UCHAR highCas = bSs1 ? pHigh->Ss1.ucSs1TxCas : pHigh->ucEmTxCas;
    io_Write9075(pPcm, kCasPage, UCHAR(pLow->ucTs | 16), UCHAR(((lowCas & 0x0F) << 4) | (highCas & 0x0F)));
}

} // namespace

UCHAR io_Read9075(PPCM pPcm, UCHAR ucPage, UCHAR ucReg)
{
    Address9075(pPcm, ucPage, ucReg);
    return READ_REGISTER_UCHAR(pPcm->pFramerDataReg);
}

VOID io_Write9075(PPCM pPcm, UCHAR ucPage, UCHAR ucReg, UCHAR ucValue)
{
    Address9075(pPcm, ucPage, ucReg);
    PortWrite(pPcm->pFramerDataReg, ucValue);
}

ULONG Init9075(PPCM pPcm)
{
    if (io_Read9075(pPcm, kIdPage, kIdReg) != kIdValue)
        return 0;
    DbgPrint("-------------Init9075------------");
    const ULONG flags = pPcm->dwLineFlags;
    if (flags & 0x80)
    {
        io_Write9075(pPcm, 1, 1, 0x93);
        io_Write9075(pPcm, 1, 2, 0x9F);
        io_Write9075(pPcm, 1, 6, 0);
    }
    switch (pPcm->ucSsx)
    {
    case 1:
    case 254:
        io_Write9075(pPcm, 1, 10, 0x88);
        break;
    case 7:
        io_Write9075(pPcm, 1, 10, 0x98);
        if (pPcm->pdwSs7Module != nullptr && *pPcm->pdwSs7Module)
            io_Write9075(pPcm, 1, 10, 0x88);
        break;
    case 0:
    case 2:
    case 255:
        io_Write9075(pPcm, 1, 10, 0x98);
        break;
    default:
        break;
    }
    io_Write9075(pPcm, 1, 15, (flags & 0x04) ? 4 : 0);
    if (flags & 0x08)
    {
        io_Write9075(pPcm, 2, 0, 1);
        io_Write9075(pPcm, 2, 8, UCHAR(flags >> 8));
    }
    static const UCHAR kLineCode[4] = {0, 0x80, 0xA0, 0xC0};
    io_Write9075(pPcm, 2, 9, kLineCode[(flags >> 5) & 3]);
    const UCHAR pages78 = (flags & 0x10) ? 0x40 : 0;
    for (UCHAR r = 1; r <= 15; ++r)
    {
        io_Write9075(pPcm, 7, r, pages78);
        io_Write9075(pPcm, 8, r, pages78);
    }
    if (pPcm->ucSsx == 1)
        for (UCHAR r = 1; r <= 15; ++r)
            io_Write9075(pPcm, kCasPage, r, 0xBB);
    if (pPcm->ucSsx == 254)
    {
        for (UCHAR r = 1; r <= 15; ++r)
            io_Write9075(pPcm, kCasPage, r, 0x33);
        KeStallExecutionProcessor(kIdleStallUs);
    }
    return 1;
}

VOID io_Write9075CasPair(PPCM pPcm, PCHANNEL pCh, PCHANNEL pPartner, UCHAR ucCas)
{
    SendCasPair(pPcm, pCh, pPartner, ucCas, FALSE);
}

VOID io_Ss1TxCASto9075(PPCM pPcm, PCHANNEL pCh, PCHANNEL pPartner, UCHAR ucCas)
{
    SendCasPair(pPcm, pCh, pPartner, ucCas, TRUE);
}

VOID ISR_PcmStatus9075(PBOARD, PPCM pPcm)
{
    const UCHAR a = io_Read9075(pPcm, 3, 0);
    const UCHAR b = io_Read9075(pPcm, 4, 11);
    const USHORT status =
        USHORT(SpanStatusBit(a, 7, 0x0001) | SpanStatusBit(a, 1, 0x0002) | SpanStatusBit(a, 6, 0x0004) |
               SpanStatusBit(a, 5, 0x0008) | SpanStatusBit(b, 7, 0x0010) | SpanStatusBit(b, 6, 0x0020) |
               SpanStatusBit(b, 5, 0x0040) | SpanStatusBit(b, 4, 0x0080) | SpanStatusBit(b, 3, 0x0100) |
               SpanStatusBit(b, 2, 0x0200));
    SpanStatusReport(pPcm, status);
}
