// Interrupt request levels, tracked per thread.
#pragma once

#include "kernel/types.h"

typedef UCHAR KIRQL;
typedef KIRQL* PKIRQL;

#define PASSIVE_LEVEL 0
#define LOW_LEVEL 0
#define APC_LEVEL 1
#define DISPATCH_LEVEL 2
// Device interrupt levels lie between DISPATCH_LEVEL and HIGH_LEVEL.
#define DEVICE_LEVEL_BASE 3
#define PROFILE_LEVEL 27
#define HIGH_LEVEL 31

KIRQL KeGetCurrentIrql();
// Raising to a level below the current one is a broken rule.
VOID KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql);
// Lowering to a level above the current one is a broken rule.
VOID KeLowerIrql(KIRQL NewIrql);
KIRQL KeRaiseIrqlToDpcLevel();
