#include "trials/random_order.h"

void SeedRandom() {}
