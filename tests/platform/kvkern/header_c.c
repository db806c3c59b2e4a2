/* The interface compiles as C, with its records' size checks. */
#include "kvkern.h"
