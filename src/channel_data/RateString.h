#pragma once

#include <QString>

#include <functional>

// Rate strings weight a random choice among a few alternatives: "70,10,10,10" sends 70 draws in
// 100 to index 0. Weights are whole percents separated by ","; they need not add up to 100.
//
// The index of the first span holding the draw; the number of pieces when no span holds it
// (weights adding up to the draw or less). A piece that is not a number weighs 0; a negative
// weight moves the later spans down. `draw` is a number from 0 to 99.
unsigned indexForDraw(const QString &rateString, int draw);

// indexForDraw with a fresh draw. Main thread.
unsigned IndexRandomWithRateString(const QString &rateString);

namespace RateStringDraw {
// Tests replace the uniform draw from 0 to 99; an empty function restores it.
void setDrawSource(std::function<int()> source);
int next();
} // namespace RateStringDraw
