#pragma once
// Vectorised operations on 32-bit float buffers for the audio path: no
// allocation, no locking. Buffers need not be aligned. Every operation does
// nothing when n is 0 or below or when a pointer is null, and its results
// equal the plain per-element loop.

// buffer[i] = 0
void nimvarSIMD_ZeroBuffer(float* buffer, int n);
// target[i] *= source[i]
void nimvarSIMD_VectorMul(float* target, const float* source, int n);
// target[i] += source[i]
void nimvarSIMD_VectorAdd(float* target, const float* source, int n);
// target[i] += source[i] * gain (a product, then a sum)
void nimvarSIMD_VectorMAdd(float* target, const float* source, float gain, int n);
// *result = the largest of source[0..n-1]
void nimvarSIMD_VectorMax(float* result, const float* source, int n);
// target[i] = source[i] * gain; *minimum and *maximum receive the smallest and
// largest product (untouched when nothing is done).
void nimvarSIMD_VectorMulAndMinMax_io(float* target, const float* source, float gain, float* minimum,
                                      float* maximum, int n);
// The same in place.
void nimvarSIMD_VectorMulAndMinMax(float* buffer, float gain, float* minimum, float* maximum, int n);
