// Voice play: the play commands of every board family, the play state
// machine of the host-port boards (ISR_PlayHandler, declared with the tick's
// services), and the play services of the DSP5502 boards: the polled ring of
// the 16E1 boards and the DMA-fed ring of the boards behind a 9054.
//
// The library writes coded voice into the channel's play FIFO
// (PLAY_CTRL.pQ) and starts, ends and stops the play by command; the driver
// moves the FIFO into the DSP's play ring tick by tick, pads the end with
// silence, lets the ring drain and posts SYS_PLAY_END.
//
// Play states (CHANNEL.ucPlayState) and the events of BOARD_OPS.PlayHandler
// below; the handlers run in the board's interrupt pass only.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"
#include "services/ChannelServices.h"

enum
{
    PLAY_ST_IDLE = 0,
    PLAY_ST_RUNNING = 1,   // the FIFO is moved into the ring every tick
    PLAY_ST_PAD = 2,       // end of data announced; the silence pad is still to be appended
    PLAY_ST_DRAINING = 3,  // no more data will come; the FIFO is emptied into the ring
    PLAY_ST_COUNTDOWN = 4, // FIFO empty; ucDrainTicks ticks for the DSP to play the ring out
    PLAY_ST_APPLY = 5,     // the play bits go to the DSP at the next tick
    PLAY_ST_STARTING = 6,  // accepted and prefilled; one tick before PLAY_ST_APPLY
};

enum
{
    PLAY_EV_TICK = 0,
    PLAY_EV_START = 1,
    PLAY_EV_STOP = 2,     // stop by command
    PLAY_EV_DATAEND = 3,  // end of data
    PLAY_EV_BARGEIN = 15, // barge-in detected
    PLAY_EV_DIGIT = 16,   // a digit received (the parameter is its character)
    PLAY_EV_MIX = 17,     // stop by the mixing commands
};

// Play formats of PLAY_CTRL.ucFormat.
#define VOX_FMT_ALAW 6
#define VOX_FMT_ULAW 7
#define VOX_FMT_ADPCM 17
#define VOX_FMT_OKI_ADPCM 23

// Command codes 0-5 and 53.
VOID DllCmd_Play(PBOARD pB, const DLLCMD_ITEM* pCmd);

// Host-port boards. PlayTransferToDsp moves FIFO data into the ring from
// wWritePtr up to the DSP play pointer wDspPtr (a word address inside the
// ring); PlayStop switches the DSP play off and posts SYS_PLAY_END when bPost.
VOID PlayTransferToDsp(PCHANNEL pCh, USHORT wDspPtr);
VOID PlayStop(PCHANNEL pCh, BOOLEAN bPost);

// DSP5502 boards: the state machines of the 16E1 boards and of the DMA-fed
// boards (BOARD_OPS.PlayHandler), the 16E1 ring transfer up to the DSP's
// block ucDspBlock (0-12, 12 filling the whole ring from block 0), and the
// stop of both: play bit and span mask bit off, command word written,
// SYS_PLAY_END when bPost.
VOID ISR_HDCPlayHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucParam);
VOID ISR_HDCDmaPlayHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucParam);
VOID HDCPlayTransferToDsp(PCHANNEL pCh, UCHAR ucDspBlock);
VOID HDCPlayStop(PCHANNEL pCh, BOOLEAN bPost);
