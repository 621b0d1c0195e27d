#pragma once
// The layer records of text templates live together in KFSubtitleModels.h.
#include "KFSubtitleModels.h"
