// The bridges' local registers and bits as their register description gives
// them, for the tests of the bridge models: the tests take their expected
// values from here, never from a model's own header.
#pragma once

#include <cstdint>

namespace plx_regs
{

// 9030, 9050, 9052: INTCSR at 0x4C, CNTRL at 0x50.
constexpr uint32_t kIntcsr9050 = 0x4C;
constexpr uint32_t kCntrl9050 = 0x50;
constexpr uint32_t kLint1Enable = 1u << 0;
constexpr uint32_t kLint1Polarity = 1u << 1;
constexpr uint32_t kLint1Active = 1u << 2;
constexpr uint32_t kLint2Enable = 1u << 3;
constexpr uint32_t kLint2Polarity = 1u << 4;
constexpr uint32_t kLint2Active = 1u << 5;
constexpr uint32_t kPciIntEnable9050 = 1u << 6;
constexpr uint32_t kSoftwareInt = 1u << 7;
constexpr uint32_t kLint1Edge = 1u << 8;
constexpr uint32_t kLint2Edge = 1u << 9;
constexpr uint32_t kLint1EdgeClear = 1u << 10;
constexpr uint32_t kLint2EdgeClear = 1u << 11;

// 9054: INTCSR at 0x68, CNTRL at 0x6C.
constexpr uint32_t kIntcsr9054 = 0x68;
constexpr uint32_t kCntrl9054 = 0x6C;
constexpr uint32_t kPciIntEnable9054 = 1u << 8;
constexpr uint32_t kDoorbellEnable = 1u << 9;
constexpr uint32_t kAbortEnable = 1u << 10;
constexpr uint32_t kLocalIntEnable = 1u << 11;
constexpr uint32_t kDoorbellActive = 1u << 13;
constexpr uint32_t kAbortActive = 1u << 14;
constexpr uint32_t kLocalIntActive = 1u << 15;
constexpr uint32_t kLocalDoorbellActive = 1u << 20;
// 9054: outbound post queue status and mask (bit 3), mailboxes 0-7,
// doorbells PCI to local and local to PCI.
constexpr uint32_t kOutPostStatus = 0x30;
constexpr uint32_t kOutPostMask = 0x34;
constexpr uint32_t kOutPostInt = 1u << 3;
constexpr uint32_t kMailbox0 = 0x40;
constexpr uint32_t kPciToLocalDoorbell = 0x60;
constexpr uint32_t kLocalToPciDoorbell = 0x64;

// CNTRL: the EEPROM pins, the reload and the software reset.
constexpr uint32_t kEepromDataOut = 1u << 27;
constexpr uint32_t kEepromPresent = 1u << 28;
constexpr uint32_t kReload = 1u << 29;
constexpr uint32_t kSoftwareReset = 1u << 30;

// DMA: INTCSR bits (the same in both layouts), the registers of the two
// channels, and the command and status byte of each (0xA8 channel 0, 0xA9
// channel 1).
constexpr uint32_t kDma0IntEnable = 1u << 18;
constexpr uint32_t kDma1IntEnable = 1u << 19;
constexpr uint32_t kDma0IntActive = 1u << 21;
constexpr uint32_t kDma1IntActive = 1u << 22;
constexpr uint32_t kDmaMode0 = 0x80;
constexpr uint32_t kDmaMode1 = 0x94;
constexpr uint32_t kDmaDpr0 = 0x90;
constexpr uint32_t kDmaDpr1 = 0xA4;
constexpr uint32_t kDmaCsr = 0xA8;
constexpr uint32_t kDmaCsrEnable = 1u << 0;
constexpr uint32_t kDmaCsrStart = 1u << 1;
constexpr uint32_t kDmaCsrAbort = 1u << 2;
constexpr uint32_t kDmaCsrClearInt = 1u << 3;
constexpr uint32_t kDmaCsrDone = 1u << 4;
// DMAMODE: scatter-gather (bit 9), done interrupt (10), interrupt to PCI (17).
constexpr uint32_t kModeScatterGather = 1u << 9;
constexpr uint32_t kModeDoneInterrupt = 1u << 10;
constexpr uint32_t kModeRouteToPci = 1u << 17;
// Descriptor next field: in PCI space (bit 0), end of chain (1), local to
// PCI (3).
constexpr uint32_t kDescPciSpace = 1u << 0;
constexpr uint32_t kDescEndOfChain = 1u << 1;
constexpr uint32_t kDescLocalToPci = 1u << 3;

} // namespace plx_regs
