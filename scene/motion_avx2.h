// MoveDots' passes with AVX2, eight dots at a time; only for processors that have AVX2 and BMI2.
#pragma once

void SwarmDotsAVX2();
bool MorphDotsAVX2();  // true when every dot was at the end of its glide
