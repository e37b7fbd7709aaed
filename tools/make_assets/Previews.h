#pragma once

#include "Assets.h"
#include "Images.h"

#include <string>

// Pictures for a person to judge the assets by; written only when a preview directory is given.
void SavePreview(const TAssetTarget &target, const std::string &fileName, const TRgbImage &image);

// The image repeated two by two, so that a seam would show as a cross through the middle.
TRgbImage TileTwoByTwo(const TRgbImage &image);

// The height map lit from the north-west and tinted by height, as the landscape will look from
// above, magnify times larger; horizontal and vertical give the scene units of one pixel step
// and one grey level.
TRgbImage ShadedRelief(const TGreyImage &heights, double horizontal, double vertical, int magnify);
