// The register map of the module board's line chips, as the chips decode it:
// the Si3217x (a subscriber channel, and in the mixed build a second channel
// that is its integrated VDAA trunk interface) and the Si3050 trunk DAA. The
// line-chip API and the chip models take their registers from here, so the
// two agree on every register the API uses.
//
// Every channel has 256 byte registers, reached by channel number over the
// board's serial bus. A subscriber channel also has 2048 RAM words of 29
// bits, reached through its RAM access registers.
#pragma once

#include <cstdint>

namespace linechip
{

// ---------------------------------------------------------------------------
// Every channel.

// Identity: what kind of channel answers.
inline constexpr uint8_t kRegId = 0;
inline constexpr uint8_t kIdSubscriber = 0x54; // Si3217x subscriber channel
inline constexpr uint8_t kIdVdaa = 0x5A;       // Si3217x VDAA channel
inline constexpr uint8_t kIdSi3050 = 0x50;     // Si3050 DAA
// A channel that no chip answers reads all ones.
inline constexpr uint8_t kNoChip = 0xFF;

// PCM companding codes (the low two bits of the PCM mode registers).
inline constexpr uint8_t kPcmMuLaw = 0;
inline constexpr uint8_t kPcmALaw = 1;
inline constexpr uint8_t kPcmLawMask = 0x03;

// ---------------------------------------------------------------------------
// Subscriber channel (Si3217x).

// RAM access: status (bit 0 busy), address bits 8-10 in bits 5-7 of the high
// register, four data bytes (bits 0-4 of the word in bits 3-7 of byte 0,
// bits 5-12 in byte 1, 13-20 in byte 2, 21-28 in byte 3), and the address
// low byte, whose write starts the access: a write of the word when a data
// byte was written since the last access, else a read into the data bytes.
inline constexpr uint8_t kRegRamStatus = 4;
inline constexpr uint8_t kRamBusy = 0x01;
inline constexpr uint8_t kRegRamAddrHi = 5;
inline constexpr uint8_t kRegRamData0 = 6; // 6 to 9
inline constexpr uint8_t kRegRamAddrLo = 10;
inline constexpr uint16_t kRamWords = 2048;
inline constexpr uint32_t kRamWordMask = 0x1FFFFFFF;

// PCM: mode (companding in bits 0-1, bit 4 the PCM path runs), and the
// transmit and receive start in bit clocks after the frame sync (10 bits:
// low byte, then bits 8-9 in the high register).
inline constexpr uint8_t kRegPcmMode = 11;
inline constexpr uint8_t kPcmEnable = 0x10;
inline constexpr uint8_t kRegPcmTxLo = 12;
inline constexpr uint8_t kRegPcmTxHi = 13;
inline constexpr uint8_t kRegPcmRxLo = 14;
inline constexpr uint8_t kRegPcmRxHi = 15;

// Calibration: writing kCalBalance starts the longitudinal-balance
// calibration; the bit reads 1 while it runs.
inline constexpr uint8_t kRegCal = 16;
inline constexpr uint8_t kCalBalance = 0x80;

// Linefeed: the feed state the channel drives the line with.
inline constexpr uint8_t kRegLinefeed = 17;
inline constexpr uint8_t kFeedOpen = 0;
inline constexpr uint8_t kFeedForwardActive = 1;
inline constexpr uint8_t kFeedForwardIdle = 2;
inline constexpr uint8_t kFeedRinging = 4;
inline constexpr uint8_t kFeedStates = 8; // states 0 to 7

// Hook: bit 0 is the loop-closure detector (1: the loop is closed, off-hook).
inline constexpr uint8_t kRegHook = 18;
inline constexpr uint8_t kLoopClosed = 0x01;

// Tone generators: bit 0 generator 1 on, bit 1 generator 2 on.
inline constexpr uint8_t kRegToneCtrl = 19;

// RAM words.
inline constexpr uint16_t kRamFeedVoltage = 0x200; // on-hook feed voltage, volts
inline constexpr uint16_t kRamFeedCurrent = 0x201; // loop current limit, mA
inline constexpr uint16_t kRamFeedCommon = 0x202;  // common-mode voltage, volts
inline constexpr uint16_t kRamRingFreq = 0x210;    // ringing frequency, Hz
inline constexpr uint16_t kRamRingAmp = 0x211;     // ringing amplitude, volts peak
inline constexpr uint16_t kRamRingOffset = 0x212;  // ringing offset, volts
inline constexpr uint16_t kRamImpedance = 0x220;   // impedance synthesis, 8 words
inline constexpr uint16_t kRamImpedanceWords = 8;
inline constexpr uint16_t kRamTone = 0x230; // tone generators, 6 words
inline constexpr uint16_t kRamToneWords = 6;
inline constexpr uint16_t kRamCalResult = 0x240; // balance calibration result

// ---------------------------------------------------------------------------
// Trunk channel: the Si3217x's VDAA channel and the Si3050, one map.

// Hook control: bit 0 off-hook; bit 3 the on-hook line monitor. 1 takes the
// line off-hook, 8 puts it on-hook with the monitor on.
inline constexpr uint8_t kRegDaaHook = 5;
inline constexpr uint8_t kDaaOffHook = 0x01;
inline constexpr uint8_t kDaaMonitor = 0x08;

// Line status, both signed (two's complement): the loop current in mA and
// the line voltage in volts.
inline constexpr uint8_t kRegDaaLoopCurrent = 28;
inline constexpr uint8_t kRegDaaLineVoltage = 29;

// PCM: mode (companding in bits 0-1, bit 5 the PCM path runs), transmit and
// receive start in bit clocks (10 bits, as on the subscriber channel).
inline constexpr uint8_t kRegDaaPcm = 33;
inline constexpr uint8_t kDaaPcmEnable = 0x20;
inline constexpr uint8_t kRegDaaPcmTxLo = 34;
inline constexpr uint8_t kRegDaaPcmTxHi = 35;
inline constexpr uint8_t kRegDaaPcmRxLo = 36;
inline constexpr uint8_t kRegDaaPcmRxHi = 37;

// Line settings of a country: DC termination, AC termination, ringer and
// current limit.
inline constexpr uint8_t kRegDaaDcTerm = 26;
inline constexpr uint8_t kRegDaaAcTerm = 30;
inline constexpr uint8_t kRegDaaRinger = 31;
inline constexpr uint8_t kRegDaaLimits = 16;

// Hybrid (transhybrid balance): eight coefficient registers.
inline constexpr uint8_t kRegDaaHybrid = 45;
inline constexpr uint8_t kDaaHybridRegs = 8;

} // namespace linechip
