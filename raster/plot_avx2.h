// DrawDots' plotting loop with AVX2, eight dots at a time; only for processors with AVX2.
#pragma once

#include "raster/plot_wide.h"

TPlotRows PlotDotsAVX2(const TPlotArea& Area);
