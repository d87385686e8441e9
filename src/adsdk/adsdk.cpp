#include "adsdk/adsdk.h"
