// The bridge register map: the local configuration registers of the 9030,
// 9050, 9052 and 9054 bridges (BAR 0) and their bits, the 9054's DMA
// registers and descriptor bits, the PCI configuration words the driver reads,
// and the serial EEPROM's commands and the word offsets of the serial number,
// the board code and the user words. Every driver file names a bridge
// register through this header.
#pragma once

// ---------------------------------------------------------------------------
// PCI configuration header.

#define PCI_CONFIG_COMMAND_STATUS 0x04 // command (low half) and status (high half)
#define PCI_CONFIG_CLASS_REVISION 0x08 // bits 0-7: revision
#define PCI_CONFIG_CAPABILITY_PTR 0x34 // 0 or all ones: no capability list

// ---------------------------------------------------------------------------
// Registers at the same offsets on every bridge.

// 9054: local space 0 remap, which pages the board window for the tick
// (1: the board registers). The driver writes the same offset on the others.
#define PLX_SPACE0_REMAP 0x04
#define PLX_SPACE0_REMAP_BOARD 1
// The top byte of the remap word: the identification writes it with ones;
// the 9030, 9050 and 9052 keep some of them, the 9054 keeps all four bits
// of the top nibble.
#define PLX_REMAP_TOP_BYTE 0xFF000000
#define PLX_REMAP_TOP_NIBBLE 0xF0000000

// ---------------------------------------------------------------------------
// 9030, 9050, 9052.

#define PCI905X_SPACE0_BUS_REGION 0x28 // local space 0 bus region descriptor
// Its burst-length bits as the paged DSP window sets them: 32 words (bits 3-5),
// 16 words (bits 4-5), 8 words (bits 3 and 5); bits 3-4 are cleared first for
// the shorter two.
#define PCI905X_BRD_BURST_32 0x38UL
#define PCI905X_BRD_BURST_16 0x30UL
#define PCI905X_BRD_BURST_8 0x28UL
#define PCI905X_BRD_BURST_LOW 0x18UL
#define PCI905X_INT_CTRL_STAT 0x4C // INTCSR
#define PCI905X_EEPROM_CTRL 0x50   // CNTRL: serial EEPROM, user bits, reset
// The end of the local register space (the checked register write stays below).
#define PCI9030_REG_BOUND 120
#define PCI9050_REG_BOUND 84

// INTCSR bits.
#define PCI905X_INT_LINT1_ENABLE (1UL << 0)
#define PCI905X_INT_LINT1_POLARITY (1UL << 1) // active high
#define PCI905X_INT_LINT1_ACTIVE (1UL << 2)
#define PCI905X_INT_LINT2_ENABLE (1UL << 3)
#define PCI905X_INT_LINT2_POLARITY (1UL << 4)
#define PCI905X_INT_LINT2_ACTIVE (1UL << 5)
#define PCI905X_INT_PCI_ENABLE (1UL << 6)
#define PCI905X_INT_SOFTWARE (1UL << 7)
#define PCI905X_INT_LINT1_EDGE (1UL << 8) // edge mode (latched)
#define PCI905X_INT_LINT2_EDGE (1UL << 9)
#define PCI905X_INT_LINT1_EDGE_CLEAR (1UL << 10)
#define PCI905X_INT_LINT2_EDGE_CLEAR (1UL << 11)

// ---------------------------------------------------------------------------
// 9054.

#define PCI9054_LOCAL_DMA_ARBIT 0x08  // MARBR
#define PCI9054_OUTPOST_INT_STAT 0x30 // outbound post queue interrupt status
#define PCI9054_OUTPOST_INT_MASK 0x34 // outbound post queue interrupt mask
#define PCI9054_LOCAL_DOORBELL 0x64   // local-to-PCI doorbell
#define PCI9054_INT_CTRL_STAT 0x68    // INTCSR
#define PCI9054_EEPROM_CTRL_STAT 0x6C // CNTRL: serial EEPROM, reload, reset
#define PCI9054_PERM_VENDOR_ID 0x70   // hard-wired device and vendor ID
#define PCI9054_REVISION_ID 0x74      // hard-wired revision
#define PCI9054_DMA0_MODE 0x80
#define PCI9054_DMA0_DESC_PTR 0x90
#define PCI9054_DMA1_MODE 0x94
#define PCI9054_DMA1_DESC_PTR 0xA4
#define PCI9054_DMA_COMMAND_STAT 0xA8 // one byte lane per channel
#define PCI9054_DMA_THRESHOLD 0xB0    // channel 0 low half, channel 1 high half
#define PCI9054_DMA0_PCI_DAC 0xB4     // high 32 bits of the PCI address
#define PCI9054_DMA1_PCI_DAC 0xB8
#define PCI9054_REG_BOUND 256

// Hard-wired IDs of the bridges of the family.
#define PCI9054_HARD_ID 0x905410B5
#define PCI9056_HARD_ID 0x905610B5
#define PCI9080_HARD_ID 0x908010B5
#define PCI9656_HARD_ID 0x965610B5
// Hard revisions of the 9054: 10 is AA or AB (told apart by the PCI
// revision, 11 on the AB), 12 is AC.
#define PCI9054_HARD_REV_AA_AB 10
#define PCI9054_PCI_REV_AB 11
#define PCI9054_HARD_REV_AC 12
// PCI revision of the 9052, which shows itself as a 9050.
#define PCI9052_PCI_REV 2

// MARBR bits: the channel served first.
#define PCI9054_ARBIT_DMA0_PRIORITY (1UL << 19)
#define PCI9054_ARBIT_DMA1_PRIORITY (1UL << 20)

// INTCSR bits.
#define PCI9054_INT_PCI_ENABLE (1UL << 8)
#define PCI9054_INT_DOORBELL_ENABLE (1UL << 9)
#define PCI9054_INT_ABORT_ENABLE (1UL << 10)
#define PCI9054_INT_LOCAL_ENABLE (1UL << 11)
#define PCI9054_INT_DOORBELL_ACTIVE (1UL << 13)
#define PCI9054_INT_ABORT_ACTIVE (1UL << 14)
#define PCI9054_INT_LOCAL_ACTIVE (1UL << 15)

// DMA bits of INTCSR, at the same places in both INTCSR layouts.
#define PLX_INT_DMA0_ENABLE (1UL << 18)
#define PLX_INT_DMA1_ENABLE (1UL << 19)
#define PLX_INT_DMA0_ACTIVE (1UL << 21)
#define PLX_INT_DMA1_ACTIVE (1UL << 22)

// Outbound post queue interrupt bit (status and mask).
#define PCI9054_OUTPOST_INT (1UL << 3)

// DMA mode bits.
#define PCI9054_DMAMODE_WIDTH_MASK 0x3UL // local bus width
#define PCI9054_DMAMODE_WAIT_SHIFT 2     // bits 2-5: wait states
#define PCI9054_DMAMODE_READY_INPUT (1UL << 6)
#define PCI9054_DMAMODE_BTERM_INPUT (1UL << 7)
#define PCI9054_DMAMODE_LOCAL_BURST (1UL << 8)
#define PCI9054_DMAMODE_SGL (1UL << 9)       // scatter-gather
#define PCI9054_DMAMODE_DONE_INT (1UL << 10) // done interrupt enable
#define PCI9054_DMAMODE_LOCAL_CONST (1UL << 11)
#define PCI9054_DMAMODE_DEMAND (1UL << 12)
#define PCI9054_DMAMODE_WRITE_INVALIDATE (1UL << 13)
#define PCI9054_DMAMODE_EOT (1UL << 14)
#define PCI9054_DMAMODE_STOP_MODE (1UL << 15)
#define PCI9054_DMAMODE_INT_TO_PCI (1UL << 17) // the DMA interrupt goes to the PCI side

// Descriptor pointer bits (the channel's DMADPR and each descriptor's next
// word).
#define PCI9054_DESC_IN_PCI (1UL << 0) // the descriptor lies in PCI (host) memory
#define PCI9054_DESC_END_OF_CHAIN (1UL << 1)
#define PCI9054_DESC_TO_PCI (1UL << 3) // direction: local to PCI
#define PCI9054_DESC_BYTES 16          // four words, on a 16-byte boundary

// The channel's command and status byte (DMACSR byte lane).
#define DMA_CSR_ENABLE 0x01
#define DMA_CSR_START 0x02
#define DMA_CSR_ABORT 0x04
#define DMA_CSR_CLEAR_INT 0x08
#define DMA_CSR_DONE 0x10

// ---------------------------------------------------------------------------
// CNTRL bits of the serial EEPROM (same places on every bridge).

#define PLX_EE_CLOCK 0x01000000
#define PLX_EE_SELECT 0x02000000
#define PLX_EE_DATA_IN 0x04000000  // to the part
#define PLX_EE_DATA_OUT 0x08000000 // from the part
#define PLX_EE_BITS 0x0F000000     // the four lines above
#define PLX_EE_READ_ENABLE 0x80000000

// Serial EEPROM commands: start bit, opcode and word address, 9 bits on the
// part with a 6-bit address (type 0), 11 bits on the parts with an 8-bit
// address (types 1 and 2).
#define EE46_CMD_BITS 9
#define EE46_CMD_READ 0x180
#define EE46_CMD_WRITE_ENABLE 0x130
#define EE46_CMD_WRITE 0x140
#define EE46_CMD_WRITE_DISABLE 0x100
#define EE66_CMD_BITS 11
#define EE66_CMD_READ 0x600
#define EE66_CMD_WRITE_ENABLE 0x4C0
#define EE66_CMD_WRITE 0x500
#define EE66_CMD_WRITE_DISABLE 0x400

// EEPROM types as EepromReadByOffset takes them.
#define EEPROM_PART_46 0 // 6-bit word address (9050, 9052)
#define EEPROM_PART_66 2 // 8-bit word address (9030, 9054)

// Byte offsets of the serial number, the board code (high half of its
// double word) and the user words.
#define EEPROM_SERIAL_OFFSET_46 116
#define EEPROM_SERIAL_OFFSET_66 496
#define EEPROM_CODE_OFFSET_46 8
#define EEPROM_CODE_OFFSET_66 68
// The user words that HwRdWtEeprom reads and writes.
#define EEPROM_USER_WORDS_46 4
#define EEPROM_USER_WORDS_66 2
#define EEPROM_USER0_OFFSET_46 108
#define EEPROM_USER1_OFFSET_46 112
#define EEPROM_USER2_OFFSET_46 120
#define EEPROM_USER3_OFFSET_46 124
#define EEPROM_USER0_OFFSET_66 488
#define EEPROM_USER1_OFFSET_66 492
