/*
 * Hands out the single flag holder, which lives until exit.
 */
#include "VideoPlayModel.h"

VideoPlayModel* VideoPlayModel::sharedSingleton()
{
    static VideoPlayModel instance;  // initialised once, thread-safe
    return &instance;
}
