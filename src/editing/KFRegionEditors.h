#pragma once
// The crop, zoom-region and mosaic editors as the main window hosts them in
// the edit-view slot.

#include "regions/KFMosaicView.h"
#include "regions/KFTailorView.h"
#include "regions/KFZoomView.h"
