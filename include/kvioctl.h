// I/O-control codes of the board devices "\\.\KVdev-%d" (device type 0xAFC8,
// any access). Shared by the driver and user mode.
#pragma once

#include <cstdint>

#define KV_DEVICE_TYPE 0xAFC8u

#define IOCTL_HwInitBoard 0xAFC820C0u
#define IOCTL_HwCloseBoard 0xAFC820C4u
#define IOCTL_HwGetErrMsg 0xAFC82100u
#define IOCTL_HwGetSerialNum 0xAFC82110u
#define IOCTL_HwGetChType 0xAFC82134u
#define IOCTL_HwGetVersion 0xAFC8219Cu
#define IOCTL_HwGetBoardModel 0xAFC821A3u
#define IOCTL_HwGetDeviceLocation 0xAFC821C7u
#define IOCTL_HwRdWtEeprom 0xAFC821D0u
#define IOCTL_HwSetUsageMode 0xAFC821D4u
#define IOCTL_HwSetJkWatchDog 0xAFC821D8u
#define IOCTL_HwSetBoardModel 0xAFC821DCu

// Size of the buffers of the fixed-size controls.
#define KV_ERRMSG_BYTES 400u
#define KV_EEPROM_BUFFER_BYTES 17u
#define KV_HWINIT_REPLY_BYTES 59u

static_assert((IOCTL_HwGetBoardModel & 3u) == 3u, "board model is METHOD_NEITHER");
static_assert((IOCTL_HwGetDeviceLocation & 3u) == 3u, "device location is METHOD_NEITHER");
static_assert((IOCTL_HwInitBoard & 3u) == 0u, "init board is METHOD_BUFFERED");
static_assert(((IOCTL_HwInitBoard >> 2) & 0xFFFu) == 0x830u, "function number of HwInitBoard");
static_assert(((IOCTL_HwSetBoardModel >> 2) & 0xFFFu) == 0x877u, "function number of HwSetBoardModel");
